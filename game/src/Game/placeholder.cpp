// The game framework lands here.
namespace qoz::game {}

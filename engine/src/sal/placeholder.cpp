// The platform layer's sources land beside this file.
namespace qoz::sal {}

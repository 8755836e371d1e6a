#pragma once
// Operator words of data files ("eq", "not", "gt", "gteq", "lt", "lteq") and number texts of the
// stores, shared by the award detectors and the located notifications.
namespace qoz::game {

// 0..5 in the order above, ignoring case; -1 for null or an unknown word.
int ParseCompareOperator(const char* word);
// IEEE comparison, so every relation but "not" is false with a NaN; false for an operator outside 0..5.
bool CompareValues(int op, float a, float b);
// Keeps only the right-most '.' or ',' and only when at most `decimals` characters follow it; every
// dropped separator becomes a leading '0', so the text keeps its length. The destination holds the
// source's length plus the terminator.
void NormalizeDecimalText(const char* source, char* destination, int decimals);

}  // namespace qoz::game

// BoxRules: the parts of the dialog server's boxes that need no window.
//
// The section path of a run, the split of the list texts the list boxes
// receive and the row they open on, the range of the integer prompts, the reading of stored flags and
// the number conversion of texts and the characters outside bytes show as.
// Kept free of wx so a build without the GUI
// tests them too.
//
// Threads: plain functions over values; any thread.
#pragma once

#include <string>
#include <vector>

namespace Formwell {

// "/<name>" for number -1, else "/<name>/<number>". Never cut.
std::string SectionPath(const std::string& name, int number);

// The pieces of text between every separator, as wx's string tokenizer gives
// them in its default mode for a non-blank separator: an empty piece between
// two separators counts, separators at the end add nothing (text of
// separators only gives one empty piece), empty text has no piece.
std::vector<std::string> SplitAtEvery(const std::string& text, char separator);

// The choices of a list box: "TheList" split at "|", without the pieces
// "NULL" and "null".
std::vector<std::string> ChoicesOf(const std::string& list);

// The row a list prompt opens on: the one "Value" names when it is the
// decimal index (digits alone) of one of rows rows, else the first.
std::size_t RowNamed(const std::string& value, std::size_t rows);

// The range of the integer prompts: both 0, or equal, give 0 to 99999;
// otherwise the two in ascending order.
struct IntegerRange {
    int nMin;
    int nMax;
};
IntegerRange RangeOf(int min, int max);

// A flag travels as an integer and is set exactly when it is 1.
inline bool FlagOf(int stored) { return stored == 1; }
inline int StoredFlag(bool flag) { return flag ? 1 : 0; }

// The characters outside text shows as: each well-formed UTF-8 sequence its
// character, every other byte the Latin-1 character of the same value, so
// no byte drops from view (Linux file names are bytes, not always UTF-8).
std::u32string ShownCharacters(const std::string& bytes);

// C atoi's reading (leading blanks, a sign, the leading digits; 0 when there
// are none), held to the int range instead of overflowing.
int Atoi(const std::string& text);

}  // namespace Formwell

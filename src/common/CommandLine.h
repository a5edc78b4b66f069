// Command lines: the one place that builds them and the one that takes them
// apart, so that what a program puts on another program's command line comes
// back to that program item for item.
//
// The rule, both ways:
// - blanks and tabs outside double quotes separate items; runs of them make
//   no empty items;
// - a double quote opens or closes a quoted stretch and is itself dropped;
//   quoted and unquoted stretches next to each other make one item
//   (`x"y z"w` is `xy zw`);
// - inside a quoted stretch, two double quotes in a row stand for one
//   double quote that belongs to the item (`"say ""hi"""` is `say "hi"`);
// - an item made of quotes alone (`""`) is no item.
#pragma once

#include <initializer_list>
#include <string>

#include "Common/Array.h"
#include "common/String.h"

namespace kavex {

// Takes a command line apart by the rule above.
Array<String> SplitCommandLine(const char16_t* commandLine);

// One item as it must be written so that SplitCommandLine gives it back
// whole: unchanged when it holds no blank, tab or double quote, otherwise in
// double quotes with every double quote inside doubled. The empty item is
// `""` (which splits to nothing, as an empty item always does).
String QuoteCommandLineItem(const String& item);

// Builds a command line item by item.
class CommandLine {
public:
    CommandLine() = default;
    // Appends one item, quoted as it needs.
    CommandLine& Add(const String& item);
    // Appends text that already is a command-line fragment (such as
    // arguments a script passes along), as it stands; nothing when empty.
    CommandLine& AddFragment(const String& fragment);
    const String& Text() const { return mText; }

private:
    void Separate();
    String mText;
};

// The program's own argv (without the program name) as the command-line text
// its scripts see: every argument quoted as it needs, joined by blanks.
std::string JoinCommandLine(int argc, const char* const* argv);

// A path that arrives as command-line text (a script takes it from the
// command line and hands it on): blanks around it are dropped (a tab may end
// a file name and stays), and a
// path that arrives quoted is unquoted by the rule above. Text that does not
// start with a double quote is the path as it stands, blanks inside
// included, so an unquoted path with a blank is not cut at the blank.
String CommandLinePathArgument(const String& text);

} // namespace kavex

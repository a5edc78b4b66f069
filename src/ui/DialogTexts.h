// The words on the buttons of message boxes.
//
// A box asks in the program's words, so its buttons speak the program's
// language too: a Chinese question answered with "No" and "Yes" reads as a
// foreign dialog. The language is a user-interface language code (1 English,
// 2 and 3 Chinese, 4 Japanese, 5 Korean, 6 Malay, 7 Portuguese, 8 Thai,
// 9 Turkish, 10 Vietnamese, 11 Russian, 12 French); any other code reads as
// English. It starts as the build's program language.
#pragma once

#include <cstdint>

namespace kavex::ui {

struct DialogButtonTexts {
    const char* yes;
    const char* no;
    const char* ok;
    const char* cancel;
};

DialogButtonTexts DialogButtonTextsFor(uint32_t languageCode);

// The language boxes use from now on.
void SetDialogLanguage(uint32_t languageCode);
uint32_t DialogLanguage();

} // namespace kavex::ui

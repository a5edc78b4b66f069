/*
 * Maps a user-interface language code to the words for the yes, no, OK and cancel buttons through
 * a fixed switch. The current dialog language lives in one atomic, so any thread can set or read
 * it without a lock. The atomic starts at the build's program language.
 */
#include "ui/DialogTexts.h"

#include <atomic>

#include "BuildSettings.h"

namespace kavex::ui {

namespace {

std::atomic<uint32_t> gLanguage{KAVEX_PROGRAM_LANGUAGE};

} // namespace

DialogButtonTexts DialogButtonTextsFor(uint32_t languageCode) {
    // Codes 2 and 3 share their yes and no words but differ on OK. Code 1 and any code outside 2
    // to 12 fall to the English words.
    switch (languageCode) {
    case 2: return {"是", "否", "确定", "取消"};
    case 3: return {"是", "否", "確定", "取消"};
    case 4: return {"はい", "いいえ", "OK", "キャンセル"};
    case 5: return {"예", "아니요", "확인", "취소"};
    case 6: return {"Ya", "Tidak", "OK", "Batal"};
    case 7: return {"Sim", "Não", "OK", "Cancelar"};
    case 8: return {"ใช่", "ไม่ใช่", "ตกลง", "ยกเลิก"};
    case 9: return {"Evet", "Hayır", "Tamam", "İptal"};
    case 10: return {"Có", "Không", "OK", "Hủy"};
    case 11: return {"Да", "Нет", "ОК", "Отмена"};
    case 12: return {"Oui", "Non", "OK", "Annuler"};
    default: return {"Yes", "No", "OK", "Cancel"};
    }
}

void SetDialogLanguage(uint32_t languageCode) { gLanguage.store(languageCode); }

uint32_t DialogLanguage() { return gLanguage.load(); }

} // namespace kavex::ui

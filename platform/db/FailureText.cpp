/*
 * Turns an engine's error text into an explanation for the user by searching it for known phrases.
 * The original text is kept in brackets below the explanation, so the details are not lost. A text
 * with no known phrase comes back unchanged.
 */
#include "platform/db/FailureText.h"

namespace db {

namespace {

// The phrase must be in lower case, because only the incoming text is lowered before the search; a
// capital letter here would never match. The explanation is a null-terminated UTF-16 string, as
// fromUtf16 is called without a length.
struct KnownFailure {
    const char *engine; // a part of the engine's text, in lower case
    const char16_t *explanation;
};

// SQLite's texts for the failures a user can do something about.
constexpr KnownFailure Known[] = {
    {"database or disk is full",
     u"Дискът е пълен: данните не могат да бъдат записани.\nОсвободете място на диска и "
     u"повторете действието."},
    {"disk i/o error",
     u"Грешка при четене или запис на диска: базата данни не е достъпна.\nПроверете дали "
     u"папката с данните е достъпна и дали има място на диска, и повторете действието."},
    {"attempt to write a readonly database",
     u"Базата данни е само за четене: промените не могат да бъдат записани.\nПроверете "
     u"правата за запис на папката с данните и на файловете в нея."},
    {"readonly database",
     u"Базата данни е само за четене: промените не могат да бъдат записани.\nПроверете "
     u"правата за запис на папката с данните и на файловете в нея."},
    {"unable to open database file",
     u"Файлът на базата данни не може да бъде отворен.\nПроверете дали папката с данните "
     u"съществува и правата за достъп до нея."},
    {"database is locked",
     u"Базата данни е заета от друга програма.\nИзчакайте и повторете действието."},
    {"database disk image is malformed",
     u"Файлът на базата данни е повреден.\nВъзстановете базата данни от архив."},
    {"is not a valid floating point value",
     u"Стойността не е допустимо реално число и не може да бъде записана."},
    {"is not a valid value for field",
     u"Стойността е извън допустимите граници и не може да бъде записана."},
    {"file is not a database",
     u"Файлът не е база данни на програмата.\nВъзстановете базата данни от архив."},
    // The session's own check of the file before the engine opens it.
    {"the file is not an sqlite database",
     u"Файлът не е база данни на програмата.\nВъзстановете базата данни от архив."},
    {"the file header is damaged",
     u"Файлът на базата данни е повреден.\nВъзстановете базата данни от архив."},
    {"the file is truncated",
     u"Файлът на базата данни е повреден.\nВъзстановете базата данни от архив."},
    {"the file is empty", u"Файлът на базата данни е празен.\nВъзстановете базата данни от архив."},
    {"the file does not exist",
     u"Файлът на базата данни липсва.\nПроверете папката с данните или възстановете базата "
     u"данни от архив."},
};

} // namespace

QString FailureText(const QString &engineText)
{
    const QString lower = engineText.toLower();
    // The first matching entry wins, so a phrase contained in a longer one belongs after it if
    // their explanations differ. The phrase may stand anywhere: "Cannot save: database is locked"
    // finds "database is locked" and gives its explanation, an empty line and the whole original
    // text in brackets.
    for (const KnownFailure &k : Known) {
        if (lower.contains(QLatin1String(k.engine)))
            return QString::fromUtf16(k.explanation) + QStringLiteral("\n\n(") + engineText +
                   QStringLiteral(")");
    }
    return engineText;
}

} // namespace db

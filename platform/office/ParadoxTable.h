#pragma once

// A read-only reader of Paradox tables (.DB files with their memo file .MB),
// as the other feed product keeps its catalogue. It reads the published file
// layout itself: the header with its field list and code page, the chain of
// data blocks, and memo texts from the record's leader or from the memo file.
// Texts come back decoded from the table's code page (Windows-1251 when the
// header names none).

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <stdexcept>

namespace office {

class MemoFile;

// A file that is not a readable Paradox table, or a field that is missing.
class ParadoxError : public std::runtime_error {
public:
    explicit ParadoxError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The field type codes of the file layout.
enum class ParadoxType : quint8 {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FmtMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

struct ParadoxField {
    QString name;
    ParadoxType type = ParadoxType::Alpha;
    int size = 0; // bytes in the record
};

class ParadoxTable {
public:
    // The path of the file of a folder whose name equals fileName in any
    // letter case; empty when there is none.
    static QString findFile(const QString &folder, const QString &fileName);

    // Reads the whole table; the memo file beside it (same base name, ".MB",
    // any letter case) is read when a memo is longer than its leader.
    // Throws ParadoxError.
    void open(const QString &filePath);

    const QString &filePath() const { return m_path; }
    const QList<ParadoxField> &fields() const { return m_fields; }
    // The field's index (name compared ignoring case), -1 when missing.
    int fieldIndex(const QString &name) const;
    // Throws ParadoxError naming the table when the field is missing or its
    // type is not one of the accepted ones.
    int requireField(const QString &name, std::initializer_list<ParadoxType> types) const;
    // The code page the header names (0 when none).
    int codePage() const { return m_codePage; }

    int recordCount() const { return int(m_records.size()); }
    // Values: invalid when empty (NULL); int for short, long and auto-
    // increment fields, double for number and currency, bool, QDate, QTime,
    // QString for alpha and memo fields, QByteArray for other binary fields.
    const QVector<QVariant> &record(int index) const { return m_records.at(index); }
    QVariant value(int record, int field) const { return m_records.at(record).at(field); }

private:
    QVariant decodeField(const ParadoxField &f, const char *data, MemoFile &memo) const;
    QString decodeText(const QByteArray &bytes) const;

    QString m_path;
    QList<ParadoxField> m_fields;
    int m_codePage = 0;
    QVector<QVector<QVariant>> m_records;
};

} // namespace office

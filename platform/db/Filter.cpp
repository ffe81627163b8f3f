/*
 * Turns a filter text into an SQL condition with ? in place of the values, plus the values to bind
 * and the columns read. A recursive descent over one shared position does the work: expression()
 * joins what primary() returns, primary() is a group or a condition(), and condition() looks its
 * field up and converts the value with valueFromText(). Text is consumed from left to right, so
 * the values are collected in the order of their placeholders. The first error ends the parse with
 * a DbError.
 */
#include "platform/db/Filter.h"

#include "platform/db/DbError.h"

#include <QDate>

namespace db {

QVariant valueFromText(const QString &raw, FieldType type)
{
    const QString text = raw.trimmed();
    bool ok = false;
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::SmallInt: {
        const qlonglong v = text.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case FieldType::Float: {
        QString t = text;
        // A decimal comma counts as a point: "2,5" gives 2.5. With a thousands separator the text
        // has two points and does not fit: "1,234.5" becomes "1.234.5".
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        const double v = t.toDouble(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case FieldType::Boolean: {
        const QString u = text.toUpper();
        if (u == QLatin1String("TRUE") || u == QLatin1String("T") || u == QLatin1String("1"))
            return QVariant(true);
        if (u == QLatin1String("FALSE") || u == QLatin1String("F") || u == QLatin1String("0"))
            return QVariant(false);
        return QVariant();
    }
    case FieldType::Date: {
        // The year-first form is tried before the day-first ones, so "5/3/2004" is 5 March.
        QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
        if (!d.isValid())
            d = QDate::fromString(text, QStringLiteral("d/M/yyyy"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::String:
    case FieldType::Memo:
        // Untrimmed, as blanks at either end belong to a text value.
        return QVariant(raw);
    }
    return QVariant();
}

namespace {

// One parse of one text: m_pos moves forward and is not reset, and the text and the lookup are
// held by reference, so both must outlive run().
class Parser {
public:
    Parser(const QString &text, const FilterFieldLookup &lookup) : m_text(text), m_lookup(lookup) {}

    CompiledFilter run()
    {
        skipBlanks();
        if (atEnd())
            return m_result;
        m_result.sql = expression();
        skipBlanks();
        // Text left over means two conditions without AND: "A=1 B=2" stops at index 4 and reports
        // position 5, counted from one.
        if (!atEnd())
            error(QStringLiteral("unexpected text at position %1").arg(m_pos + 1));
        return m_result;
    }

private:
    [[noreturn]] void error(const QString &what) const
    {
        // Both arguments go in through one arg() call, so a %2 inside the filter text is not taken
        // for a placeholder.
        throw DbError(QStringLiteral("Invalid filter %1: %2").arg(m_text, what));
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    void skipBlanks()
    {
        while (!atEnd() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    // Consumes the word only when a blank, an opening parenthesis or the end follows, so "AND("
    // matches and "ANDY" does not. Leading blanks are skipped even when it returns false.
    bool takeKeyword(QLatin1String word)
    {
        skipBlanks();
        const int n = int(word.size());
        if (m_text.mid(m_pos, n).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const int after = m_pos + n;
        if (after < m_text.size() && !m_text[after].isSpace() && m_text[after] != QLatin1Char('('))
            return false;
        m_pos = after;
        return true;
    }

    QString expression()
    {
        QStringList parts;
        parts << primary();
        while (takeKeyword(QLatin1String("and")))
            parts << primary();
        return parts.size() == 1
                   ? parts.first()
                   : QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }

    QString primary()
    {
        skipBlanks();
        if (peek() == QLatin1Char('(')) {
            const int open = m_pos;
            ++m_pos;
            // A parenthesis opens a group unless it holds a plain condition;
            // both parse the same way through expression().
            const QString inner = expression();
            skipBlanks();
            if (peek() != QLatin1Char(')'))
                error(QStringLiteral("missing ) for ( at position %1").arg(open + 1));
            ++m_pos;
            return QLatin1Char('(') + inner + QLatin1Char(')');
        }
        return condition();
    }

    QString fieldName()
    {
        skipBlanks();
        QString name;
        if (peek() == QLatin1Char('[') || peek() == QLatin1Char('"')) {
            const QChar close = peek() == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            ++m_pos;
            const int end = int(m_text.indexOf(close, m_pos));
            if (end < 0)
                error(QStringLiteral("unterminated field name"));
            name = m_text.mid(m_pos, end - m_pos);
            m_pos = end + 1;
        } else {
            const int start = m_pos;
            // A bare name runs to an operator, parenthesis or quote, so blanks inside it stay. The
            // quote stops it too, so that "A '1'" is reported as lacking an operator.
            while (!atEnd() && !QStringLiteral("=<>()'").contains(m_text[m_pos]))
                ++m_pos;
            name = m_text.mid(start, m_pos - start).trimmed();
        }
        if (name.isEmpty())
            error(QStringLiteral("a field name is missing at position %1").arg(m_pos + 1));
        return name;
    }

    QString op()
    {
        skipBlanks();
        // The two-character operators come first: were "<" tried before "<=", "A<=5" would leave
        // "=5" as the value.
        static const char *const ops[] = {"<>", "<=", ">=", "=", "<", ">"};
        for (const char *o : ops) {
            const QLatin1String s(o);
            if (m_text.mid(m_pos, s.size()) == s) {
                m_pos += int(s.size());
                return QString(s);
            }
        }
        error(QStringLiteral("an operator is missing at position %1").arg(m_pos + 1));
    }

    // The value's text; quoted tells whether it was in quotes.
    QString value(bool &quoted)
    {
        skipBlanks();
        quoted = false;
        if (peek() == QLatin1Char('\'')) {
            quoted = true;
            ++m_pos;
            QString v;
            for (;;) {
                if (atEnd())
                    error(QStringLiteral("unterminated quoted value"));
                const QChar c = m_text[m_pos++];
                if (c == QLatin1Char('\'')) {
                    // Two quotes in a row are one quote of the value; a lone one ends it. ''''
                    // therefore gives a single quote, and '' an empty value.
                    if (peek() == QLatin1Char('\'')) {
                        v += c;
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                v += c;
            }
            return v;
        }
        const int start = m_pos;
        // Stopping at ) leaves the parenthesis of "(A=5)" to primary().
        while (!atEnd() && !m_text[m_pos].isSpace() && m_text[m_pos] != QLatin1Char(')'))
            ++m_pos;
        if (m_pos == start)
            error(QStringLiteral("a value is missing at position %1").arg(m_pos + 1));
        return m_text.mid(start, m_pos - start);
    }

    QString condition()
    {
        const QString name = fieldName();
        const std::optional<FilterField> field = m_lookup(name);
        if (!field)
            throw DbError(QStringLiteral("Field '%1' not found").arg(name));
        const QString o = op();
        bool quoted = false;
        const QString text = value(quoted);
        const QString column = quoteIdentifier(field->physicalName);
        if (!m_result.fields.contains(field->physicalName, Qt::CaseInsensitive))
            m_result.fields << field->physicalName;

        const bool isText = field->type == FieldType::String || field->type == FieldType::Memo;
        // The bare word is a null test, the quoted one a text: A=NULL looks for empty fields,
        // A='NULL' for that text.
        const bool nullWord =
            !quoted && text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0;
        // An empty value stands for an empty field, and an empty text is NULL.
        if (nullWord || text.isEmpty() || (!isText && text.trimmed().isEmpty())) {
            // In SQL a comparison with NULL by = or <> is not true for a row, hence IS NULL. A
            // text column may hold NULL or '', and both count as empty.
            if (o == QLatin1String("="))
                return isText ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column)
                              : QStringLiteral("%1 IS NULL").arg(column);
            if (o == QLatin1String("<>"))
                return isText ? QStringLiteral("(%1 IS NOT NULL AND %1 <> '')").arg(column)
                              : QStringLiteral("%1 IS NOT NULL").arg(column);
            error(QStringLiteral("an empty value can only be compared with = or <>"));
        }
        const QVariant v = valueFromText(text, field->type);
        if (!v.isValid())
            throw DbError(
                QStringLiteral("'%1' is not a valid value for field '%2'").arg(text, name));
        // Added together with its ?, which keeps list and placeholders in step; the null tests
        // above add neither.
        m_result.params << v;
        return column + QLatin1Char(' ') + o + QStringLiteral(" ?");
    }

    const QString &m_text;
    const FilterFieldLookup &m_lookup;
    int m_pos = 0;
    CompiledFilter m_result;
};

} // namespace

CompiledFilter compileFilter(const QString &text, const FilterFieldLookup &lookup)
{
    return Parser(text, lookup).run();
}

} // namespace db

#pragma once

#include <QHash>
#include <QPointer>

#include "platform/db/Table.h"
#include "platform/ui/DataLink.h"

// The data link of a db::Table: rows by their index in the table's view,
// read without moving the current row; edits, posts and refusals as the
// table gives them.
class TableDataLink : public DataLink {
    Q_OBJECT
public:
    explicit TableDataLink(db::Table *table, QObject *parent = nullptr);

    db::Table *table() const { return m_table; }

    // The display texts "true;false" of a Boolean field ("Да;Не").
    void setDisplayValues(const QString &fieldName, const QString &texts);

    bool isOpen() const override;
    int rowCount() const override;
    int currentRow() const override;
    bool moveTo(int row) override;
    State state() const override;
    bool isModified() const override;
    bool controlsDisabled() const override;
    FieldInfo fieldInfo(const QString &fieldName) const override;
    QString displayText(int row, const QString &fieldName) const override;
    QVariant value(int row, const QString &fieldName) const override;
    QString editText(const QString &fieldName) const override;
    bool edit(QString *error) override;
    bool insert(bool append, QString *error) override;
    bool setFieldText(const QString &fieldName, const QString &text, QString *error) override;
    bool post(QString *error) override;
    void cancel() override;
    bool remove(QString *error) override;
    void refresh() override;

    // The text a grid shows of a value of a field.
    static QString valueText(const db::FieldDef &def, const QVariant &value,
                             const QString &displayValues = QString());

private:
    template <typename F> bool guarded(QString *error, F &&f);

    const QVector<QVariant> *rowValues(int row) const;

    QPointer<db::Table> m_table;
    // Rows other than the current one as they were read, by index; dropped
    // whenever the table moves, changes state or is read again.
    mutable QHash<int, QVector<QVariant>> m_rows;
    QHash<QString, QString> m_displayValues; // upper-case field name -> texts
};

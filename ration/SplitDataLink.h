#pragma once

// The rows of a split as a table for the split dialog's grid and navigator:
// one row per ingredient with the fields of TDOK (OK_CalcNAME, OK_FULLKOL,
// OK_OKOL, OK_KKOL, OK_KG, OK_CalcKPROC, OK_CalcKOL). Only the two parts can
// be edited; a typed part is refused with its message when it is not a
// number not below 0, or when both parts together exceed the full quantity.
// A posted row goes into the split and recalculates both totals.

#include <optional>

#include "platform/ui/DataLink.h"

class RationSplit;

class SplitDataLink : public DataLink {
    Q_OBJECT
public:
    explicit SplitDataLink(RationSplit &split, QObject *parent = nullptr);

    // The split's rows were changed by the program: the grid reads them again.
    void rowsChanged();

    bool isOpen() const override { return true; }
    int rowCount() const override;
    int currentRow() const override { return m_current; }
    bool moveTo(int row) override;
    State state() const override { return m_editing ? State::Edit : State::Browse; }
    bool isModified() const override { return m_modified; }
    bool controlsDisabled() const override { return false; }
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

Q_SIGNALS:
    // A row edited by the user was posted into the split.
    void posted();

private:
    struct Parts {
        std::optional<double> o, k;
    };
    Parts partsOf(int row) const;
    void setState(bool editing);

    RationSplit &m_split;
    int m_current = 0;
    bool m_editing = false;
    bool m_modified = false;
    Parts m_pending;
};

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

// What a data-aware control (grid, navigator) needs of the table it shows:
// rows by position, the current row, the edit states with post and cancel,
// and notice of every change. TableDataLink gives it over a Table.
class DataLink : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    struct FieldInfo {
        bool exists = false;
        int dataType = 0; // the table engine's type code
        bool calculated = false;
        bool readOnly = false;
        bool isNumber = false;
        bool isInteger = false;
        bool isReal = false;
        bool isBoolean = false;
        // A Boolean field's display texts, "true;false" (may be empty).
        QString displayValues;
        // The most characters a text field holds; 0 when it has no limit.
        int maxLength = 0;
        // A real field whose display text already shows it at its precision
        // (a display format of its own, "0.00", or a row's precision): it is
        // printed as shown.
        bool hasDisplayFormat = false;
    };

    using QObject::QObject;

    virtual bool isOpen() const = 0;
    virtual int rowCount() const = 0;
    // The current row, -1 when the table is closed or empty.
    virtual int currentRow() const = 0;
    // Makes a row current; false when the table refused to move.
    virtual bool moveTo(int row) = 0;
    virtual State state() const = 0;
    bool isEditing() const { return state() == State::Edit || state() == State::Insert; }
    // The row being edited has changed values.
    virtual bool isModified() const = 0;
    // While the table's controls are disabled, bound controls do not follow it.
    virtual bool controlsDisabled() const = 0;

    virtual FieldInfo fieldInfo(const QString &fieldName) const = 0;
    // The text the user sees of a field in a row (the current row's edited
    // values included); empty for a missing field.
    virtual QString displayText(int row, const QString &fieldName) const = 0;
    virtual QVariant value(int row, const QString &fieldName) const = 0;
    // The text to edit a field of the current row with.
    virtual QString editText(const QString &fieldName) const = 0;

    // Starts editing the current row; false with a message when refused.
    virtual bool edit(QString *error) = 0;
    // Inserts a row before the current one, or appends one at the end.
    virtual bool insert(bool append, QString *error) = 0;
    // Sets a field of the row being edited from typed text.
    virtual bool setFieldText(const QString &fieldName, const QString &text, QString *error) = 0;
    // Posts the row being edited; false with the refusal, the row staying in
    // its edit state.
    virtual bool post(QString *error) = 0;
    virtual void cancel() = 0;
    virtual bool remove(QString *error) = 0;
    virtual void refresh() = 0;

    // Ends the edit of a row before the table moves: a changed row is
    // posted, an unchanged one cancelled. False with the refusal of the post.
    bool checkBrowseMode(QString *error)
    {
        if (!isEditing())
            return true;
        if (!isModified()) {
            cancel();
            return true;
        }
        return post(error);
    }

    // Asks the bound controls to put what is still being typed into the row
    // before it is posted or left; false when a control refused its text
    // (the control shows why and keeps it).
    bool updateRecord()
    {
        bool ok = true;
        Q_EMIT updateRequested(&ok);
        return ok;
    }

    // The grids that show the link. While one of them is disabled where it is
    // shown (a sub-editor or a lock holds its rows), no control of the link
    // may move or change its rows behind it: its navigators are not live.
    void attachView(QWidget *view)
    {
        m_views.removeAll(nullptr);
        if (!m_views.contains(view))
            m_views << view;
        Q_EMIT viewsChanged();
    }
    void detachView(QWidget *view)
    {
        m_views.removeAll(view);
        m_views.removeAll(nullptr);
        Q_EMIT viewsChanged();
    }
    bool viewsEnabled() const
    {
        for (const QPointer<QWidget> &v : m_views)
            if (v && !v->isEnabled() && v->isVisibleTo(v->window()))
                return false;
        return true;
    }

Q_SIGNALS:
    // A grid of the link was enabled, disabled, shown or hidden.
    void viewsChanged();
    void updateRequested(bool *ok);
    // Rows or values changed: bound controls show the table again.
    void dataChanged();
    // The current row moved.
    void currentRowChanged(int row);
    void stateChanged();
    // A value of the row being edited changed: only that row is drawn again.
    void currentValuesChanged();

private:
    QList<QPointer<QWidget>> m_views;
};

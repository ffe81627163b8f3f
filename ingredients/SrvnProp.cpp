/*
 * Shows and edits the properties of one ingredient, in one of two forms chosen by the model's
 * Composite(). A composite ingredient shows its linked ration or concentrate and the grid of
 * components; any other shows the kind, the default inclusion and the concentrate precision for
 * editing. SrvnCode has to be set before the first show, when FormShow loads the model and copies
 * it into the widgets, m_prec and m_kprec. Edits stay there until BSaveClick copies them back and
 * stores them, so cancelling writes nothing. Printing takes its text from the widgets and so
 * includes changes not yet saved.
 */
#include "ingredients/SrvnProp.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/DMu.h"
#include "core/DMuTableState.h"
#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/StrUtil.h"
#include "documents/WdtPrint.h"
#include "platform/db/Table.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/StringGrid.h"

namespace {

template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// A kind outside the list gives an empty text, which the constructor takes as the sign to use its
// own wording.
QString kindName(int vid)
{
    return vid >= 0 && vid < FeedGroupNames.size() ? FeedGroupNames.at(vid) : QString();
}

// Splitting an empty text would give one empty line, so an empty memo is returned as no lines at
// all. Blank lines inside a text are kept: a line, a blank and a line give three entries.
QStringList memoLines(const QPlainTextEdit *m)
{
    const QString text = m->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

} // namespace

TSrvnPropForm::TSrvnPropForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SrvnPropForm"));
    setWindowTitle(QStringLiteral("Характеристики"));
    // The property windows are yellow.
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    setPalette(yellow);
    InfoPanel = named(new QFrame(this), "InfoPanel");
    LName = named(new QLabel(InfoPanel), "LName");
    LVid = named(new QLabel(InfoPanel), "LVid");
    LNameCode = named(new QLabel(InfoPanel), "LNameCode");
    RVidSrvn = named(new QGroupBox(InfoPanel), "RVidSrvn");
    auto *radios = new QVBoxLayout(RVidSrvn);
    // The position is the button, the value is the kind: button 0 carries the name of kind 3 and
    // button 3 that of kind 0. BSaveClick turns the button back into a kind with
    // SrvnPropModel::KindOfItem, so this order and that mapping have to change together.
    const int kinds[4] = {3, 4, 5, 0};
    const char *fallback[4] = {"Обемист фураж", "Концентриран фураж", "Междинен фураж", "Друг"};
    for (int i = 0; i < 4; ++i) {
        const QString name = kindName(kinds[i]);
        RVidItems[i] =
            new QRadioButton(name.isEmpty() ? QString::fromUtf8(fallback[i]) : name, RVidSrvn);
        RVidItems[i]->setObjectName(QStringLiteral("RVidSrvn%1").arg(i));
        radios->addWidget(RVidItems[i]);
    }
    CheckPanel = named(new QFrame(InfoPanel), "CheckPanel");
    LVkl = named(new QLabel(QStringLiteral("Включва се по подразбиране във"), CheckPanel), "LVkl");
    CEachFull = named(new QCheckBox(QStringLiteral("всяка нова дажба"), CheckPanel), "CEachFull");
    CEachOsn =
        named(new QCheckBox(QStringLiteral("всяка нова основна дажба"), CheckPanel), "CEachOsn");
    CEachKnc = named(new QCheckBox(QStringLiteral("всеки нов концентрат"), CheckPanel), "CEachKnc");
    auto *checks = new QVBoxLayout(CheckPanel);
    // The casts give the list one element type; a QLabel and QCheckBox pointers together would not
    // deduce one.
    for (QWidget *w : {static_cast<QWidget *>(LVkl), static_cast<QWidget *>(CEachFull),
                       static_cast<QWidget *>(CEachOsn), static_cast<QWidget *>(CEachKnc)})
        checks->addWidget(w);
    CME = named(new QCheckBox(QStringLiteral("Гарантирани витамини и микроелементи"), InfoPanel),
                "CME");
    LME = named(new QLabel(InfoPanel), "LME");
    LLPrec = named(new QLabel(QStringLiteral("Точност на отчитане в:"), InfoPanel), "LLPrec");
    LPrec = named(new QLabel(InfoPanel), "LPrec");
    EPrec = named(new QLineEdit(InfoPanel), "EPrec");
    // Read-only keeps typed characters out of the mask. The value changes only through the event
    // filter, which steps the number behind it.
    EPrec->setReadOnly(true);
    EPrec->installEventFilter(this);
    LKg1 = named(new QLabel(QStringLiteral("кг"), InfoPanel), "LKg1");
    LKPrec = named(new QLabel(QStringLiteral("концентрат"), InfoPanel), "LKPrec");
    EKPrec = named(new QLineEdit(InfoPanel), "EKPrec");
    EKPrec->setReadOnly(true);
    EKPrec->installEventFilter(this);
    LKg2 = named(new QLabel(QStringLiteral("кг"), InfoPanel), "LKg2");

    auto *info = new QVBoxLayout(InfoPanel);
    info->addWidget(LName);
    info->addWidget(LVid);
    info->addWidget(LNameCode);
    info->addWidget(RVidSrvn);
    info->addWidget(CheckPanel);
    info->addWidget(CME);
    info->addWidget(LME);
    info->addWidget(LLPrec);
    auto precLine = [&](QLabel *l, QLineEdit *e, QLabel *kg) {
        auto *h = new QHBoxLayout;
        h->addSpacing(16);
        h->addWidget(l);
        h->addWidget(e);
        h->addWidget(kg);
        h->addStretch();
        info->addLayout(h);
    };
    precLine(LPrec, EPrec, LKg1);
    precLine(LKPrec, EKPrec, LKg2);
    info->addStretch();

    // The splitter stacks the read-only note, the component grid and the user's note. FormShow
    // hides the first two when they have nothing to show, which leaves their room to the user's
    // note.
    auto *notes = named(new QSplitter(Qt::Vertical, this), "NotePanel");
    ReadMemo = named(new QPlainTextEdit(notes), "ReadMemo");
    ReadMemo->setReadOnly(true);
    IngrGrid = named(new StringGrid(notes), "IngrGrid");
    auto *editPanel = named(new QFrame(notes), "EditPanel");
    auto *editLayout = new QVBoxLayout(editPanel);
    editLayout->addWidget(
        named(new QLabel(QStringLiteral("Потребителска забележка"), editPanel), "UpEditPanel"));
    EditMemo = named(new QPlainTextEdit(editPanel), "EditMemo");
    editLayout->addWidget(EditMemo);

    BPrint = named(new QPushButton(QStringLiteral("Печат"), this), "BPrint");
    BSave = named(new QPushButton(QStringLiteral("Запис"), this), "BSave");
    BCancel = named(new QPushButton(QStringLiteral("Отказ"), this), "BCancel");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BPrint);
    buttons->addSpacing(16);
    buttons->addWidget(BSave);
    buttons->addSpacing(24);
    buttons->addWidget(BCancel);
    buttons->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(InfoPanel);
    top->addWidget(notes, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(buttons);

    // These use clicked, not toggled: setChecked emits toggled but never clicked. The handlers can
    // therefore set each other's boxes, and FormShow can fill them, without starting another
    // handler.
    connect(CEachFull, &QCheckBox::clicked, this, &TSrvnPropForm::CEachFullClick);
    connect(CEachOsn, &QCheckBox::clicked, this, &TSrvnPropForm::CEachOsnClick);
    connect(CEachKnc, &QCheckBox::clicked, this, &TSrvnPropForm::CEachKncClick);
    ConnectCommand(BSave, &QPushButton::clicked, this, &TSrvnPropForm::BSaveClick);
    ConnectCommand(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectCommand(BPrint, &QPushButton::clicked, this, &TSrvnPropForm::BPrintClick);
}

void TSrvnPropForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loading happens at the first show only; a later show would otherwise overwrite edits that
    // are not saved yet.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TSrvnPropForm::FormShow()
{
    m_model.Load(SrvnCode);
    const SrvnPropModel &m = m_model;
    LName->setText(m.Name);
    IngrGrid->setColCount(3);
    // The grid starts as its heading alone with no fixed row. A row count above 1 further down is
    // what tells that components were added.
    IngrGrid->setRowCount(1);
    IngrGrid->setFixedCols(0);
    IngrGrid->setFixedRows(0);
    IngrGrid->setCell(0, 0, QString());
    IngrGrid->setCell(1, 0, QStringLiteral("Компоненти"));
    IngrGrid->setCell(2, 0, QStringLiteral("Кол.[kg]"));
    const bool composite = m.Composite();
    LVid->setVisible(composite);
    LNameCode->setVisible(composite);
    RVidSrvn->setVisible(!composite);
    CheckPanel->setVisible(!composite);
    CME->setVisible(!composite);
    LME->setVisible(composite);
    LKPrec->setVisible(!composite);
    EKPrec->setVisible(!composite);
    LKg2->setVisible(!composite);
    if (composite) {
        // Within this branch Vid 1 is a basic ration and any other value is treated as a
        // concentrate. The same test picks the table and its key below, and the same Vid goes to
        // CompositionToGrid, so all of them have to agree.
        LVid->setText(m.Vid == 1 ? QStringLiteral("Суровина - основна дажба")
                                 : QStringLiteral("Суровина - концентрат"));
        LPrec->setText(QStringLiteral("пълна дажба"));
        LNameCode->setText(m.LinkedText);
        LME->setText(m.Me ? QStringLiteral("С гарантирани микроелементи")
                          : QStringLiteral("С негарантирани микроелементи"));
        db::Table &t = m.Vid == 1 ? DM->OSAllTable : DM->KSAllTable;
        // The guard lives to the end of this branch, so the table stays under it while the
        // components are read.
        TableState keep(t, m.Vid == 1 ? QStringLiteral("OSALL_KEY") : QStringLiteral("KSALL_KEY"));
        keep.holdControls();
        keep.openWhenClosed();
        t.setFiltered(true);
        DM->CompositionToGrid(m.Vid, m.OkCode, *IngrGrid);
    } else {
        LPrec->setText(QStringLiteral("пълна/основна дажба"));
        RVidItems[m.KindItem()]->setChecked(true);
        // The boxes are reset first because the cases below only add ticks. A run after an
        // ingredient with Each 3 would otherwise find two boxes still ticked and disabled.
        for (QCheckBox *c : {CEachFull, CEachOsn, CEachKnc}) {
            c->setEnabled(true);
            c->setChecked(false);
        }
        // Each 1 ticks the basic ration box, 2 the concentrate box and 3 all three; any other
        // value, such as 0, leaves them clear.
        if (m.Each == 1)
            CEachOsn->setChecked(true);
        else if (m.Each == 2)
            CEachKnc->setChecked(true);
        else if (m.Each == 3) {
            for (QCheckBox *c : {CEachFull, CEachOsn, CEachKnc})
                c->setChecked(true);
            // The full box implies the other two, so they are locked while it is ticked.
            // CEachFullClick makes the same state when the user ticks it.
            CEachOsn->setEnabled(false);
            CEachKnc->setEnabled(false);
        }
        CME->setChecked(m.Me);
    }
    // The heading alone is not worth showing, so the grid appears only with at least one row below
    // it, and only then does the heading become fixed.
    IngrGrid->setVisible(IngrGrid->rowCount() > 1);
    if (IngrGrid->rowCount() > 1)
        IngrGrid->setFixedRows(1);
    // The key presses step these copies, and the model receives them in BSaveClick.
    m_prec = m.Prec;
    m_kprec = m.KPrec;
    showPrec();
    EditMemo->setPlainText(m.EditNote.join(u'\n'));
    ReadMemo->setPlainText(m.ReadNote.join(u'\n'));
    // Load has already trimmed the blank lines from ReadNote, so a note made only of them hides
    // the memo as well.
    ReadMemo->setVisible(!m.ReadNote.isEmpty());
}

// Has to follow every change of m_prec or m_kprec. The edits hold just the mask of the number, and
// the number is never parsed back from it.
void TSrvnPropForm::showPrec()
{
    EPrec->setText(PrecisionMask(m_prec));
    EKPrec->setText(PrecisionMask(m_kprec));
}

bool TSrvnPropForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == EPrec || watched == EKPrec) && event->type() == QEvent::KeyPress) {
        const QString t = static_cast<QKeyEvent *>(event)->text();
        // A reference, so the step lands in the member behind the edit that received the key.
        int &p = watched == EPrec ? m_prec : m_kprec;
        // Only "+" and "-" are taken here; Tab, Esc, Enter and the rest go
        // on to the dialog as from any other field.
        if (t == QLatin1String("+"))
            p = SrvnPropModel::PrecUp(p);
        else if (t == QLatin1String("-"))
            p = SrvnPropModel::PrecDown(p);
        else
            return false;
        showPrec();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Unticking the full box clears the other two as well; an earlier single choice does not come
// back.
void TSrvnPropForm::CEachFullClick()
{
    const bool on = CEachFull->isChecked();
    CEachOsn->setChecked(on);
    CEachKnc->setChecked(on);
    CEachOsn->setEnabled(!on);
    CEachKnc->setEnabled(!on);
}

// Ticking the two part boxes one after the other amounts to the full one, so it is ticked for the
// user. CEachFullClick is called by hand because setChecked does not emit clicked. From then on
// both part boxes are locked until the full box is unticked.
void TSrvnPropForm::CEachOsnClick()
{
    if (CEachOsn->isChecked() && CEachKnc->isChecked()) {
        CEachFull->setChecked(true);
        CEachFullClick();
    }
}

void TSrvnPropForm::CEachKncClick()
{
    // The test asks for both boxes and does not depend on which was clicked last, so one handler
    // serves the two.
    CEachOsnClick();
}

void TSrvnPropForm::BSaveClick()
{
    SrvnPropModel &m = m_model;
    // For a composite ingredient these controls are hidden and were never filled from the model.
    // Reading them would replace the loaded values with meaningless ones, so those members stay as
    // Load left them.
    if (!m.Composite()) {
        m.Me = CME->isChecked();
        // The radio buttons exclude each other, so at most one assignment takes place; with none
        // checked Vid keeps its loaded value.
        for (int i = 0; i < 4; ++i)
            if (RVidItems[i]->isChecked())
                m.Vid = SrvnPropModel::KindOfItem(i);
        m.Each = SrvnPropModel::EachOf(CEachFull->isChecked(), CEachOsn->isChecked(),
                                       CEachKnc->isChecked());
        m.KPrec = m_kprec;
    }
    // The precisions are kept as numbers: a stored precision below -1 is
    // written back as itself.
    m.Prec = m_prec;
    m.EditNote = memoLines(EditMemo);
    // The memo is read-only, so this returns the note as it was shown, that is, as Load trimmed
    // it.
    m.ReadNote = memoLines(ReadMemo);
    m.Save();
    accept();
}

QStringList TSrvnPropForm::PrintLinesBefore() const
{
    QStringList out{LName->text(), QString()};
    // isHidden reports what FormShow chose with setVisible even while the dialog itself is off the
    // screen, where isVisible would be false for every widget.
    if (!LVid->isHidden())
        out << LVid->text();
    // Only buttons 0 to 2 are looked at: the fourth, kind 0, prints no line.
    if (!RVidSrvn->isHidden())
        for (int i = 0; i < 3; ++i)
            if (RVidItems[i]->isChecked())
                out << RVidItems[i]->text();
    if (!LNameCode->isHidden())
        out << LNameCode->text();
    // The full box comes first and the loop stops at the first tick. When it is set all three are
    // ticked, and one line then says everything.
    if (!CheckPanel->isHidden())
        for (QCheckBox *c : {CEachFull, CEachOsn, CEachKnc})
            if (c->isChecked()) {
                out << LVkl->text() + QStringLiteral(" ") + c->text();
                break;
            }
    if (!CME->isHidden() && CME->isChecked())
        out << CME->text();
    if (!LME->isHidden())
        out << LME->text();
    out << QString();
    // The label ends in a colon, which is cut so that the name of the ration can follow; the colon
    // then comes after that name, before the mask.
    const QString head = LLPrec->text().chopped(1) + QStringLiteral(" ");
    out << head + LPrec->text() + QStringLiteral(": ") + EPrec->text() + QStringLiteral(" кг");
    if (!LKPrec->isHidden())
        out << head + LKPrec->text() + QStringLiteral(": ") + EKPrec->text() + QStringLiteral(" ") +
                   LKg2->text();
    QStringList read = memoLines(ReadMemo);
    TrimBlankLines(&read);
    if (!read.isEmpty())
        out << QString() << read;
    return out;
}

// The leading empty line separates the note from the grid above it. A note that trims to nothing
// returns no lines, so not even the gap is printed.
QStringList TSrvnPropForm::PrintLinesAfter() const
{
    QStringList note = memoLines(EditMemo);
    TrimBlankLines(&note);
    if (note.isEmpty())
        return {};
    return QStringList{QString()} + note;
}

void TSrvnPropForm::BPrintClick()
{
    TWidthPrintForm form(this);
    // The cells are copied into the print form's own grid. The form is a local object, so the
    // preview has to be finished with it when ShowPreview returns.
    CopyStringGrid(*IngrGrid, *form.FirstGrid);
    form.ColAlign[0] = ArManyYesCols{1, 1, 4};
    form.ColPrint[0] = ArManyYesCols{1, 1, 1};
    form.TextBlock[0] = PrintLinesBefore();
    form.TextBlock[1] = PrintLinesAfter();
    form.ShowPreview();
}

// The norm editor window: the information panel beside the raw-material grid
// (the kind of the raw material, the category's note on it, its general note
// and information text, the components of a stored base ration or
// concentrate), the category note's edit step, and which cells of the
// current raw-material row can be typed into.

#include "norms/NormNew.h"

#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/TableDataLink.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

QWidget *box(const char *name, QWidget *parent, bool vertical = true)
{
    auto *w = new QWidget(parent);
    w->setObjectName(S(name));
    QBoxLayout *l = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(w))
                             : static_cast<QBoxLayout *>(new QHBoxLayout(w));
    l->setContentsMargins(0, 0, 0, 0);
    return w;
}

QSplitter *splitter(const char *name, QWidget *parent)
{
    auto *s = new QSplitter(Qt::Vertical, parent);
    s->setObjectName(S(name));
    s->setChildrenCollapsible(false);
    return s;
}

QPlainTextEdit *memo(const char *name, QWidget *parent, bool readOnly)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(S(name));
    m->setReadOnly(readOnly);
    return m;
}

void setText(QPlainTextEdit *m, const QString &text)
{
    if (m->toPlainText() != text)
        m->setPlainText(text);
}

// Leaving the category note ends its edit step.
class FocusOutFilter : public QObject {
public:
    FocusOutFilter(QObject *parent, std::function<void()> left)
        : QObject(parent), m_left(std::move(left))
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A pop-up menu or another window taking the focus does not leave
        // the memo.
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
            if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason)
                m_left();
        }
        return false;
    }

private:
    std::function<void()> m_left;
};

} // namespace

void TNormForm::buildZabelPanel(QSplitter *parent)
{
    ZabelPanel = splitter("ZabelPanel", parent);
    parent->addWidget(ZabelPanel);

    NormZblPanel = box("NormZblPanel", ZabelPanel);
    ZPanel = box("ZPanel", NormZblPanel);
    ZPanel->layout()->setContentsMargins(8, 5, 8, 5);
    ZPanel->layout()->setSpacing(5);
    NormZblPanel->layout()->addWidget(ZPanel);
    LVid = new QLabel(QStringLiteral("Вид суровина"), ZPanel);
    LVid->setObjectName(S("LVid"));
    ZPanel->layout()->addWidget(LVid);
    LZabel = new QLabel(QStringLiteral("Забележка за категорията"), ZPanel);
    LZabel->setObjectName(S("LZabel"));
    ZPanel->layout()->addWidget(LZabel);
    DBZabel = memo("DBZabel", NormZblPanel, false);
    NormZblPanel->layout()->addWidget(DBZabel);
    ZabelPanel->addWidget(NormZblPanel);

    FromSrvnPanel = splitter("FromSrvnPanel", ZabelPanel);
    ZabelPanel->addWidget(FromSrvnPanel);
    SrvnZblPanel = box("SrvnZblPanel", FromSrvnPanel);
    Panel3 = box("Panel3", SrvnZblPanel, false);
    Panel3->layout()->setContentsMargins(8, 5, 8, 5);
    SrvnZblPanel->layout()->addWidget(Panel3);
    LSZabel = new QLabel(QStringLiteral("Обща забележка за суровината"), Panel3);
    LSZabel->setObjectName(S("LSZabel"));
    Panel3->layout()->addWidget(LSZabel);
    EditDBMemo = memo("EditDBMemo", SrvnZblPanel, true);
    SrvnZblPanel->layout()->addWidget(EditDBMemo);
    FromSrvnPanel->addWidget(SrvnZblPanel);

    ROnlyPanel = splitter("ROnlyPanel", FromSrvnPanel);
    FromSrvnPanel->addWidget(ROnlyPanel);
    InfoDBMemo = memo("InfoDBMemo", ROnlyPanel, true);
    ROnlyPanel->addWidget(InfoDBMemo);
    NOsnKncDBGrid = new DBGrid(ROnlyPanel);
    NOsnKncDBGrid->setObjectName(S("NOsnKncDBGrid"));
    NOsnKncDBGrid->setDataLink(m_kncLink);
    NOsnKncDBGrid->setColumns({{S("NOSNKNC_CalcNAME"), QStringLiteral("Компонент"), 150},
                               {S("NOSNKNC_PREPKOL"), QStringLiteral("Кол.[кг]")}});
    NOsnKncDBGrid->setReadOnly(true);
    NOsnKncDBGrid->setUserInsertAllowed(false);
    ROnlyPanel->addWidget(NOsnKncDBGrid);

    ZabelPanel->handle(1)->setObjectName(S("Splitter8"));
    FromSrvnPanel->handle(1)->setObjectName(S("Splitter10"));
    ROnlyPanel->handle(1)->setObjectName(S("Splitter5"));

    // The category's note is typed into the current row.
    connect(DBZabel, &QPlainTextEdit::textChanged, this, &TNormForm::DBZabelChanged);
    DBZabel->installEventFilter(new FocusOutFilter(DBZabel, [this] {
        if (m_srvnStep) {
            m_srvnStep = false;
            UnlockSrvnPage();
        }
    }));
    NormEditor &n = *m_norms;
    // The memo and the editable cells follow the current row and its edits.
    for (auto signal : {&db::Table::currentChanged, &db::Table::dataReset})
        connect(&n.NrSrvnTable, signal, this, [this] {
            showCategoryNote();
            UpdateSrvnGridEditing();
        });
    // A post or cancel ends the edit step of the row (the note's ends when
    // the memo is left).
    n.SrvnEditEnded = [this] {
        if (m_srvnStep && !DBZabel->hasFocus()) {
            m_srvnStep = false;
            UnlockSrvnPage();
        }
        UpdateSrvnGridEditing();
    };
    connect(&n.NRestrTable, &db::Table::stateChanged, this, [this](db::Table::State state) {
        if (state == db::Table::State::Browse && m_restrStep) {
            m_restrStep = false;
            UnlockSrvnPage();
        }
    });
    n.SrvnScrolled = [this] { NrSrvnTableAfterScroll(); };
}

void TNormForm::showCategoryNote()
{
    NormEditor &n = *m_norms;
    const bool row = n.NrSrvnTable.active() && !n.NrSrvnTable.isEmpty();
    m_fillingNote = true;
    setText(DBZabel, row ? n.NrSrvnTable.field(S("NRSRVN_NOTE")).asString() : QString());
    m_fillingNote = false;
}

void TNormForm::DBZabelChanged()
{
    NormEditor &n = *m_norms;
    db::Table &t = n.NrSrvnTable;
    if (m_fillingNote || !t.active() || t.isEmpty() || n.SrvnCutCode != -1)
        return;
    if (t.state() == db::Table::State::Browse)
        t.edit();
    const QString text = DBZabel->toPlainText();
    if (t.field(S("NRSRVN_NOTE")).asString() != text)
        t.field(S("NRSRVN_NOTE")).setValue(text.isEmpty() ? QVariant() : QVariant(text));
    if (!m_srvnStep) {
        m_srvnStep = true;
        LockSrvnPage(true, false, false, true, false);
    }
    n.NormChanged = true;
}

void TNormForm::NrSrvnTableAfterScroll()
{
    NormEditor &n = *m_norms;
    const NormEditor::SrvnInfo info = n.CurrentSrvnInfo();
    showCategoryNote();
    setText(EditDBMemo, info.generalText);
    setText(InfoDBMemo, info.infoText);
    SrvnZblPanel->setVisible(info.generalNote);
    InfoDBMemo->setVisible(info.info);
    NOsnKncDBGrid->setVisible(info.components);
    ROnlyPanel->setVisible(info.readOnlyPanel());
    FromSrvnPanel->setVisible(info.fromSrvnPanel());
    // The splitters' parts: the given one gets its height, the other the rest.
    auto place = [](QSplitter *s, int part, bool lower) {
        const int rest = std::max(1, s->height() - s->handleWidth() - part);
        s->setSizes(lower ? QList<int>{rest, part} : QList<int>{part, rest});
    };
    const int caption = Panel3->sizeHint().height();
    if (info.infoAndComponents())
        place(ROnlyPanel, 2 * caption, false);
    if (info.noteAndReadOnly())
        place(FromSrvnPanel, 3 * caption, true);
    if (info.fromSrvnPanel())
        place(ZabelPanel, qRound(ZabelPanel->height() * 0.6), true);
    for (QSplitter *s : {ZabelPanel, FromSrvnPanel, ROnlyPanel})
        s->refresh();
    LVid->setText(info.kind);
    LVid->setVisible(!info.kind.isEmpty());
    UpdateSrvnGridEditing();
}

void TNormForm::UpdateSrvnGridEditing()
{
    NormEditor &n = *m_norms;
    const bool rows = n.NrSrvnTable.active() && !n.NrSrvnTable.isEmpty();
    for (int c = 0; c < SrvnDBGrid->columns().size(); ++c) {
        const QString f = SrvnDBGrid->columns()[c].fieldName;
        bool editable = false;
        if (f == S("NRSRVN_FMIN"))
            editable = rows && n.SrvnCutCode == -1 && n.OldFMin != NormEditor::NoFormulaEdit;
        else if (f == S("NRSRVN_FMAX"))
            editable = rows && n.SrvnCutCode == -1 && n.OldFMax != NormEditor::NoFormulaEdit;
        else
            editable = n.SrvnCellEditable(f);
        // The grid reads the switch when an edit starts; no reset is needed.
        SrvnDBGrid->column(c).readOnly = !editable;
    }
}

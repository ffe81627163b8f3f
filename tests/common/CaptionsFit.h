#pragma once

// Whether every caption of a shown window is whole: labels, buttons, check
// boxes, radio buttons, group box titles, tab titles, the titles of grid
// columns and the window's title take the room their texts need in their own fonts and styles, and
// no two shown controls of one parent overlap. A failure is described by the control's name, its
// text and the width it has against the width it needs.

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>

namespace captions {

// A caption as it is shown: "&x" shows "x", "&&" shows "&".
inline QString Shown(const QString &caption)
{
    QString s;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        s += caption[i];
    }
    return s;
}

inline QString Name(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// The room a push button's caption and icon take, and the room its style
// leaves them inside its frame at the button's size.
inline int ButtonTextNeed(const QAbstractButton *b)
{
    const QFontMetrics fm(b->font());
    int w = fm.size(Qt::TextShowMnemonic, b->text()).width();
    if (!b->icon().isNull())
        w += b->iconSize().width() + 4;
    return w;
}
inline int ButtonTextRoom(const QAbstractButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    if (auto *p = qobject_cast<const QPushButton *>(b); p && (p->autoDefault() || p->isDefault()))
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
}

// The height a check or radio box needs to show its box (circle) and its
// caption whole.
inline int BoxHeightNeed(const QAbstractButton *b, QStyle::PixelMetric indicator)
{
    return qMax(b->style()->pixelMetric(indicator, nullptr, b), b->fontMetrics().height());
}

// The width a column title needs: the text inside the header's margins.
inline int TitleNeed(const QTableView *v, int column)
{
    const QVariant font = v->model()->headerData(column, Qt::Horizontal, Qt::FontRole);
    const QFontMetrics fm(font.isValid() ? font.value<QFont>() : v->horizontalHeader()->font());
    const int margin =
        v->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, v->horizontalHeader());
    return fm.horizontalAdvance(v->model()->headerData(column, Qt::Horizontal).toString()) +
           2 * margin;
}

inline void CheckWidget(QWidget *w, QStringList &cut)
{
    auto report = [&](const QString &text, int have, int need) {
        if (need > have)
            cut << QStringLiteral("%1 \"%2\": %3 < %4").arg(Name(w), text).arg(have).arg(need);
    };
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().isEmpty() || l->pixmap().isNull() == false)
            return;
        if (l->wordWrap()) {
            // wrapped: as high as its lines need at its width
            report(l->text(), l->height(), l->heightForWidth(l->width()));
            return;
        }
        // the label's own sizing: text, margins, indent and frame
        const QSize need = l->minimumSizeHint();
        report(l->text(), l->width(), need.width());
        report(l->text() + QStringLiteral(" (height)"), l->height(), need.height());
    } else if (auto *c = qobject_cast<QCheckBox *>(w)) {
        if (!c->text().isEmpty()) {
            report(c->text(), c->width(), c->sizeHint().width());
            report(c->text() + QStringLiteral(" (height)"), c->height(),
                   BoxHeightNeed(c, QStyle::PM_IndicatorHeight));
        }
    } else if (auto *r = qobject_cast<QRadioButton *>(w)) {
        if (!r->text().isEmpty()) {
            report(r->text(), r->width(), r->sizeHint().width());
            report(r->text() + QStringLiteral(" (height)"), r->height(),
                   BoxHeightNeed(r, QStyle::PM_ExclusiveIndicatorHeight));
        }
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        if (b->text().isEmpty())
            return;
        if (qobject_cast<QToolButton *>(b)) {
            // a tool button draws its label inside its frame
            const int fw = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            report(b->text(), b->width() - 2 * fw, ButtonTextNeed(b));
        } else
            report(b->text(), ButtonTextRoom(b), ButtonTextNeed(b));
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
        if (g->title().isEmpty())
            return;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        opt.lineWidth = 1;
        const QFontMetrics fm(g->font());
        const QSize text(fm.horizontalAdvance(Shown(g->title()) + QLatin1Char(' ')), fm.height());
        report(g->title(), g->width(),
               g->style()->sizeFromContents(QStyle::CT_GroupBox, &opt, text, g).width());
    } else if (auto *t = qobject_cast<QTabBar *>(w)) {
        const QFontMetrics fm(t->font());
        int right = 0;
        for (int i = 0; i < t->count(); ++i) {
            const QRect r = t->tabRect(i);
            report(QStringLiteral("tab ") + t->tabText(i), r.width(),
                   fm.horizontalAdvance(Shown(t->tabText(i))) + 4);
            right = qMax(right, r.right() + 1);
        }
        report(QStringLiteral("all tabs"), t->width(), right);
    } else if (auto *v = qobject_cast<QTableView *>(w)) {
        // the titles of the shown columns, as the header sizes a title
        QHeaderView *h = v->horizontalHeader();
        if (!v->model() || !h->isVisible())
            return;
        // columns wider than the grid stay within reach of its scroll bar
        if (h->length() > v->viewport()->width() &&
            !(v->horizontalScrollBar()->isVisible() && v->horizontalScrollBar()->maximum() > 0))
            cut << QStringLiteral("%1: columns out of reach (%2 > %3)")
                       .arg(Name(v))
                       .arg(h->length())
                       .arg(v->viewport()->width());
        for (int c = 0; c < v->model()->columnCount(); ++c)
            if (!v->isColumnHidden(c))
                report(QStringLiteral("title ") +
                           v->model()->headerData(c, Qt::Horizontal).toString(),
                       h->sectionSize(c), TitleNeed(v, c));
    }
}

// The texts of a grid's column that its cells cut or wrap: wider than the
// cell less the item view's margins on both sides.
inline void CheckCells(QTableView *v, int column, QStringList &cut)
{
    const QAbstractItemModel *m = v->model();
    // each cell as the grid's delegate draws it: its font and margins
    QStyleOptionViewItem option;
    option.initFrom(v);
    option.widget = v;
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex i = m->index(r, column);
        const QString text = i.data().toString();
        if (text.isEmpty() || !v->itemDelegateForIndex(i))
            continue;
        // the cell inside the grid line
        const int need =
            v->itemDelegateForIndex(i)->sizeHint(option, i).width() + (v->showGrid() ? 1 : 0);
        if (v->columnWidth(column) < need)
            cut << QStringLiteral("%1 cell \"%2\": %3 < %4")
                       .arg(Name(v), text)
                       .arg(v->columnWidth(column))
                       .arg(need);
    }
}

// Shown controls of one parent that overlap one another.
inline void CheckSiblings(QWidget *parent, QStringList &cut)
{
    if (qobject_cast<QAbstractScrollArea *>(parent) || qobject_cast<QComboBox *>(parent) ||
        qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QSplitter *>(parent) ||
        qobject_cast<QStackedWidget *>(parent) || qobject_cast<QTabBar *>(parent))
        return;
    QList<QWidget *> kids;
    for (QWidget *k : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!k->isWindow() && k->isVisible() && !k->objectName().startsWith(QLatin1String("qt_")))
            kids << k;
    for (int i = 0; i < kids.size(); ++i)
        for (int j = i + 1; j < kids.size(); ++j)
            if (kids[i]->geometry().intersects(kids[j]->geometry()))
                cut << QStringLiteral("%1 overlaps %2").arg(Name(kids[i]), Name(kids[j]));
}

// Everything cut or overlapping in a shown window; the cells of the grids'
// columns titled in TextColumns (names), and of grids of texts, are checked
// too.
inline QStringList Cut(QWidget *window, const QStringList &TextColumns = {})
{
    QStringList cut;
    // the title bar holds the title, in a bold font, beside the icon and
    // the window's buttons
    if (!window->windowTitle().isEmpty()) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        const int need = QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 4 * bar;
        if (window->width() < need)
            cut << QStringLiteral("window title \"%1\": %2 < %3")
                       .arg(window->windowTitle())
                       .arg(window->width())
                       .arg(need);
    }
    QList<QWidget *> all{window};
    all += window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (w != window &&
            (w->isWindow() || !w->isVisible() || w->objectName().startsWith(QLatin1String("qt_"))))
            continue;
        CheckWidget(w, cut);
        CheckSiblings(w, cut);
        if (auto *v = qobject_cast<QTableView *>(w); v && v->model()) {
            const bool texts = v->inherits("StringGrid");
            for (int c = 0; c < v->model()->columnCount(); ++c)
                if (!v->isColumnHidden(c) &&
                    (texts ||
                     TextColumns.contains(v->model()->headerData(c, Qt::Horizontal).toString())))
                    CheckCells(v, c, cut);
        }
    }
    return cut;
}

} // namespace captions

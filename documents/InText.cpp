#include "documents/InText.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "core/StartUp.h"
#include "core/utility.h"
#include "platform/office/RtfWriter.h"
#include "platform/print/CurrentPrinter.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FontInfo.h"
#include "platform/ui/SaveFileName.h"

TInTextForm::TInTextForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InTextForm"));
    setWindowTitle(QStringLiteral("ЗАПИС В RTF ФАЙЛ"));
    setProperty("HelpContext", 1080);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    NSetup = bar->addAction(QStringLiteral("Настройки"));
    NSetup->setObjectName(QStringLiteral("NSetup"));
    NSetup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    NPrint = bar->addAction(QStringLiteral("Печат"));
    NPrint->setObjectName(QStringLiteral("NPrint"));
    NPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    NTxtFile = bar->addAction(QStringLiteral("Запис"));
    NTxtFile->setObjectName(QStringLiteral("NTxtFile"));
    NExit = bar->addAction(QStringLiteral("Изход"));
    NExit->setObjectName(QStringLiteral("NExit"));
    layout->setMenuBar(bar);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setAcceptRichText(false);
    RichEdit1->setTabChangesFocus(false);
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    layout->addWidget(RichEdit1);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->availableGeometry().size();
        resize(int(std::nearbyint(s.width() * 0.8)), int(std::nearbyint(s.height() * 0.8)));
    }
    ConnectCommand(NSetup, &QAction::triggered, this, &TInTextForm::NSetupClick);
    ConnectCommand(NPrint, &QAction::triggered, this, &TInTextForm::NPrintClick);
    ConnectCommand(NTxtFile, &QAction::triggered, this, &TInTextForm::NTxtFileClick);
    ConnectCommand(NExit, &QAction::triggered, this, &QDialog::reject);
}

void TInTextForm::SetLines(const QStringList &lines)
{
    RichEdit1->setPlainText(lines.join(u'\n'));
}

QStringList TInTextForm::Lines() const
{
    return RichEdit1->toPlainText().split(QLatin1Char('\n'));
}

void TInTextForm::applyScreenFont()
{
    if (ScreenFont.Name.isEmpty())
        return;
    ApplyFontRecord(ScreenFont, this);
    ApplyFontRecord(ScreenFont, RichEdit1);
}

void TInTextForm::showEvent(QShowEvent *event)
{
    applyScreenFont();
    QDialog::showEvent(event);
}

void TInTextForm::NSetupClick()
{
    if (ShowSetupDialog())
        applyScreenFont();
}

void TInTextForm::NPrintClick()
{
    if (!PrinterReady())
        return;
    RichEdit1->print(&CurrentPrinter());
}

bool TInTextForm::SaveRtf(const QString &fileName)
{
    const FontInfo f = widgetFont(RichEdit1);
    QString error;
    if (!office::writeRtfFile(fileName, Lines(), f.font.family(), fontPointSize(f.font), &error)) {
        Dialogs::error(error);
        return false;
    }
    return true;
}

bool TInTextForm::NTxtFileClick()
{
    const QString file = AskSaveFileName(this, QStringLiteral("SaveDialog1"), QString(),
                                         QStringLiteral("RichTextFormat (*.rtf);;Всички (*.*)"),
                                         QStringLiteral("rtf"));
    return !file.isEmpty() && SaveRtf(file);
}

/*
 * Builds the fixed-size, always-on-top tips dialog shown after a saved snapshot. Its check box is
 * tied to the stored snap-tips setting: it is loaded on each show and written on each click.
 */
#include "app/SnapshotTips.h"

#include "platform/Settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

TForm15::TForm15(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm15"));
    setWindowTitle(QStringLiteral("Tips"));
    // These flags, together with setFixedSize below, keep the dialog from being resized and give
    // it no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* success = new QLabel(QStringLiteral("Successful!"), this);
    success->setObjectName(QStringLiteral("Label1"));
    QFont bold = success->font();
    bold.setBold(true);
    success->setFont(bold);
    auto* how = new QLabel(QStringLiteral("Please click the inverted triangle icon and choos "), this);
    how->setObjectName(QStringLiteral("Label2"));
    auto* where = new QLabel(QStringLiteral("\"Open output folder\" to find your saved picture."), this);
    where->setObjectName(QStringLiteral("Label3"));
    CheckBox1 = new QCheckBox(QStringLiteral("Show this message everytime."), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Only a starting value; showEvent replaces it with the stored setting each time the dialog
    // opens.
    CheckBox1->setChecked(true);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    for (QWidget* w : {static_cast<QWidget*>(success), static_cast<QWidget*>(how), static_cast<QWidget*>(where),
                       static_cast<QWidget*>(CheckBox1)})
        layout->addWidget(w);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // clicked fires only on user changes, not on setChecked, so loading the value in showEvent
    // never writes the setting back.
    connect(CheckBox1, &QCheckBox::clicked, this, [](bool checked) { Settings().setSnapTips(checked); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Fixed only after every widget is in the layout, so the size hint covers them all.
    setFixedSize(sizeHint());
}

void TForm15::showEvent(QShowEvent* event)
{
    // Loaded before the base show handler runs, so the first paint already shows the stored state.
    CheckBox1->setChecked(Settings().snapTips());
    QDialog::showEvent(event);
}

}  // namespace qv

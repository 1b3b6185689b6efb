// TForm15: the note after a successful snapshot, with the choice to stop showing it.
#pragma once

#include <QDialog>

class QCheckBox;

namespace qv {

class TForm15 : public QDialog {
    Q_OBJECT
public:
    explicit TForm15(QWidget* parent = nullptr);
    QCheckBox* showEveryTime() const { return CheckBox1; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* CheckBox1 = nullptr;
};

}  // namespace qv

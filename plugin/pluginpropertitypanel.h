#pragma once
// The layout editor's choice of a page's management mode.
#include <QWidget>

namespace Ui {
class PluginPropertityPanel;
}

class PluginPropertityPanel : public QWidget {
    Q_OBJECT
public:
    explicit PluginPropertityPanel(QWidget *parent = nullptr);
    ~PluginPropertityPanel() override;

    // checks the button of the mode; a mode outside 0 to 5 is stored without checking any
    void setMode(int mode);
    int mode() const { return m_mode; }

private slots:
    void on_radio_InstOrder_clicked();
    void on_radio_InstExam_clicked();
    void on_radio_InstDist_clicked();
    void on_radio_InstExcuActive_clicked();
    void on_radio_InstExcuCheck_clicked();
    void on_radio_AutoPlan_clicked();

private:
    Ui::PluginPropertityPanel *ui;
    int m_mode = 0;
};

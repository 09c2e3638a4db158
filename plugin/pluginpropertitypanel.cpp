/*
 * Backs the layout editor's mode picker. Each of the six radio buttons stores its own index in
 * m_mode when clicked, and setMode goes the other way by checking the button at that index.
 */
#include "pluginpropertitypanel.h"
#include "ui_pluginpropertitypanel.h"

PluginPropertityPanel::PluginPropertityPanel(QWidget *parent) : QWidget(parent), ui(new Ui::PluginPropertityPanel)
{
    ui->setupUi(this);
}

PluginPropertityPanel::~PluginPropertityPanel()
{
    delete ui;
}

void PluginPropertityPanel::setMode(int mode)
{
    QRadioButton *buttons[] = {ui->radio_InstOrder, ui->radio_InstExam, ui->radio_InstDist,
                               ui->radio_InstExcuActive, ui->radio_InstExcuCheck, ui->radio_AutoPlan};
    if (mode >= 0 && mode < 6)
        buttons[mode]->setChecked(true);
    m_mode = mode;
}

// Each slot stores its button's position in setMode's buttons array, so a value read back through
// mode() checks the same button when passed to setMode.
void PluginPropertityPanel::on_radio_InstOrder_clicked()
{
    m_mode = 0;
}

void PluginPropertityPanel::on_radio_InstExam_clicked()
{
    m_mode = 1;
}

void PluginPropertityPanel::on_radio_InstDist_clicked()
{
    m_mode = 2;
}

void PluginPropertityPanel::on_radio_InstExcuActive_clicked()
{
    m_mode = 3;
}

void PluginPropertityPanel::on_radio_InstExcuCheck_clicked()
{
    m_mode = 4;
}

void PluginPropertityPanel::on_radio_AutoPlan_clicked()
{
    m_mode = 5;
}

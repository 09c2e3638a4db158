// The plug-in file as the workstation loads it, the page shell and the mode panel.
#include "instructionmanagerpanel.h"
#include "instructionmanagerwidgetnew.h"
#include "iplugin.h"
#include "pluginpropertitypanel.h"
#include "presenterclass.h"
#include "testsupport.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QPluginLoader>
#include <QRadioButton>
#include <QtTest>

// Each private slot below is run by QtTest as one test, in the order declared; the `_data` slots
// feed rows to the slot of the same name without that suffix.
class tst_Plugin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void metadata();
    void instanceIsOneObject();
    void initializeRegistersPageDescriptor();
    void title_data();
    void title();
    void layoutPropertiesBeforeAndAfterWidgets();
    void secondPropertyWidgetCallMakesNewContainer();
    void presenterValueBeforeAndAfterInit();
    void initRunsPresenterInItsOwnThread();
    void modePanelStartsAtZeroWithNothingChecked();
    void modePanelSetMode_data();
    void modePanelSetMode();
    void modePanelClicks();
    void modePanelGridOrder();

private:
    // The directory comes from the `IM_PLUGIN_DIR` macro and is joined to the file name at compile
    // time, so every test opens the same built library.
    QString pluginPath() const { return QStringLiteral(IM_PLUGIN_DIR "/libInstructionManager.so"); }
};

void tst_Plugin::initTestCase()
{
    // A failure in `initTestCase` makes QtTest skip all the remaining tests, so nothing runs
    // without a loaded fixture, even an empty one.
    QVERIFY2(testsupport::load(QJsonObject()), "empty fixture");
}

void tst_Plugin::metadata()
{
    // `metaData()` reads the JSON embedded in the library without creating the plugin object, so
    // these checks hold even if `instance()` would fail.
    QPluginLoader loader(pluginPath());
    const QJsonObject meta = loader.metaData();
    QVERIFY2(!meta.isEmpty(), qPrintable(loader.errorString()));
    QCOMPARE(meta.value("IID").toString(), QString("KRAppPlugin"));
    QCOMPARE(meta.value("className").toString(), QString("InstructionManagerWidgetNewPlugin"));
    const QJsonObject data = meta.value("MetaData").toObject();
    QCOMPARE(data.value("Name").toString(), QString("InstructionManager"));
    QCOMPARE(data.value("Version").toString(), QString("2.0.0"));
    QCOMPARE(data.value("CompatVersion").toString(), QString("2.0.0"));
    QCOMPARE(data.value("Category").toString(), QString("Page"));
    // The default of true means a missing `Required` key fails the check instead of passing as
    // false.
    QCOMPARE(data.value("Required").toBool(true), false);
    QVERIFY(data.value("Arguments").isArray() && data.value("Arguments").toArray().isEmpty());
    QVERIFY(data.value("Dependencies").isArray() && data.value("Dependencies").toArray().isEmpty());
    QCOMPARE(data.value("Description").toString(), QString("The option plugin for the KRApp."));
    // vendor, address and the two legal notices
    QCOMPARE(data.size(), 12);
}

void tst_Plugin::instanceIsOneObject()
{
    QPluginLoader loader(pluginPath());
    QObject *first = loader.instance();
    QVERIFY2(first, qPrintable(loader.errorString()));
    QPluginLoader again(pluginPath());
    // Loaders for the same library file hand back the same root object, so a second loader must
    // not produce a second plugin.
    QCOMPARE(again.instance(), first);
    QVERIFY(qobject_cast<IPlugin *>(first));
    // `qt_metacast` matches the class name and also every interface IID the class declares, so
    // both the concrete class and the `IPlugin` interface are confirmed.
    QVERIFY(first->qt_metacast("InstructionManagerWidgetNewPlugin"));
    QVERIFY(first->qt_metacast(KRAPP_IPLUGIN_IID));
}

void tst_Plugin::initializeRegistersPageDescriptor()
{
    QPluginLoader loader(pluginPath());
    auto *plugin = qobject_cast<IPlugin *>(loader.instance());
    QVERIFY(plugin);
    QString error;
    // The plugin is initialised with no arguments and the library file name, which it is expected
    // to copy into the descriptor's `dllname` property.
    QVERIFY(plugin->initialize({}, &error, QStringLiteral("libInstructionManager.so")));
    QObject *descriptor = nullptr;
    for (QObject *o : plugin->autoReleasedObjects())
        if (o->objectName() == QLatin1String("InstructionManagerWidgetNew"))
            descriptor = o;
    QVERIFY(descriptor);
    // The descriptor carries no QObject parent; it is only reachable through
    // `autoReleasedObjects()`.
    QCOMPARE(descriptor->parent(), nullptr);
    QCOMPARE(descriptor->property("id").toString(), QString("KRApp.InstructionManagerNew"));
    QCOMPARE(descriptor->property("dllname").toString(), QString("libInstructionManager.so"));
    const int metaId = descriptor->property("metaId").toInt();
    // The stored id must equal the registered meta-type id, because the page is built by type id
    // rather than by name.
    QCOMPARE(metaId, QMetaType::type("InstructionManagerWidgetNew"));

    // the workstation creates pages from the meta-type
    auto *page = static_cast<KrPluginBaseWidget *>(QMetaType::create(metaId));
    QVERIFY(page);
    QCOMPARE(page->pluginWidgetTitle(), QString("指令管理"));
    QCOMPARE(page->parentWidget(), nullptr);
    // A page made by `QMetaType::create` is released with `QMetaType::destroy` and the same id.
    QMetaType::destroy(metaId, page);
}

void tst_Plugin::title_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    // Modes 0 to 4 all keep the default title; only mode 5 switches it.
    for (int mode = 0; mode < 5; ++mode)
        QTest::addRow("mode %d", mode) << mode << QStringLiteral("指令管理");
    QTest::newRow("automatic planning") << 5 << QStringLiteral("当日指令管理");
}

void tst_Plugin::title()
{
    QFETCH(int, mode);
    QFETCH(QString, title);
    InstructionManagerWidgetNew page;
    QCOMPARE(page.pluginWidgetTitle(), QString("指令管理"));
    // The widget name is ignored by the setter, which is why an arbitrary name still stores the
    // mode.
    page.setPluginLayoutPropertiesByWidgetName(QStringLiteral("whatever"), mode);
    QCOMPARE(page.mode(), mode);
    QCOMPARE(page.pluginWidgetTitle(), title);
}

void tst_Plugin::layoutPropertiesBeforeAndAfterWidgets()
{
    InstructionManagerWidgetNew page;
    // Before any property widget exists, no panel is there to read, so the getter answers an
    // invalid QVariant.
    QVERIFY(!page.getPluginLayoutPropertiesByWidgetName(QStringLiteral("管理模式")).isValid());
    // The mode is set before the widgets are requested, so the panel built next starts at 3.
    page.setPluginLayoutPropertiesByWidgetName(QString(), 3);

    const QMap<QString, QWidget *> widgets = page.getPluginLayoutPropertiesSetWidgets();
    QCOMPARE(widgets.keys(), QStringList{QStringLiteral("管理模式")});
    QWidget *container = widgets.value(QStringLiteral("管理模式"));
    auto *panel = container->findChild<PluginPropertityPanel *>(QStringLiteral("properiypanel"));
    QVERIFY(panel);
    QCOMPARE(panel->mode(), 3);
    QCOMPARE(container->layout()->count(), 1);
    QCOMPARE(container->layout()->spacing(), 0);
    QCOMPARE(container->layout()->contentsMargins(), QMargins());

    // the getter reads the panel, whatever the name asked for
    QCOMPARE(page.getPluginLayoutPropertiesByWidgetName(QStringLiteral("other")), QVariant(3));
    // Clicking the distribution button moves the panel to mode 2, and the getter, which reads the
    // panel, sees 2 at once.
    panel->findChild<QRadioButton *>(QStringLiteral("radio_InstDist"))->click();
    QCOMPARE(page.getPluginLayoutPropertiesByWidgetName(QString()), QVariant(2));
    // the page itself keeps its mode until the workstation hands the value back
    QCOMPARE(page.mode(), 3);
    // The container is handed out to the caller, so the test deletes it itself.
    delete container;
}

void tst_Plugin::secondPropertyWidgetCallMakesNewContainer()
{
    InstructionManagerWidgetNew page;
    QWidget *first = page.getPluginLayoutPropertiesSetWidgets().value(QStringLiteral("管理模式"));
    page.setPluginLayoutPropertiesByWidgetName(QString(), 4);
    const QMap<QString, QWidget *> second = page.getPluginLayoutPropertiesSetWidgets();
    QCOMPARE(second.size(), 1);
    QWidget *container = second.value(QStringLiteral("管理模式"));
    // Every call builds a fresh container and panel, so the page's getter now follows the newest
    // panel, seeded with the stored mode 4.
    QVERIFY(container && container != first);
    QCOMPARE(page.getPluginLayoutPropertiesByWidgetName(QString()), QVariant(4));
    delete first;
    delete container;
}

void tst_Plugin::presenterValueBeforeAndAfterInit()
{
    InstructionManagerWidgetNew page;
    QVERIFY(!page.presenterValue().isValid());
    // The setter needs the presenter that only `initPluginWidget` creates, so a value set earlier
    // is lost.
    page.setPresenterValue(7); // no presenter yet: ignored
    QVERIFY(!page.presenterValue().isValid());
    page.initPluginWidget();
    QCOMPARE(page.presenterValue(), QVariant(0));
    page.setPresenterValue(QVariant(QStringLiteral("42")));
    // The string "42" is converted to the integer 42 on its way into the presenter.
    QCOMPARE(page.presenterValue(), QVariant(42));
}

void tst_Plugin::initRunsPresenterInItsOwnThread()
{
    // The journal is cleared so that `requestNames()` lists only the requests made by this page's
    // initialisation.
    host::clearJournal();
    InstructionManagerWidgetNew page;
    page.setPluginLayoutPropertiesByWidgetName(QString(), 2);
    page.initPluginWidget();
    QVERIFY(page.presenter());
    QVERIFY(page.panel());
    QCOMPARE(page.panel()->parentWidget(), &page);
    QVERIFY(page.presenter()->thread() != QThread::currentThread());
    // The mode stored before init (2) is passed on to the presenter when it is created.
    QCOMPARE(page.presenter()->mode(), 2);
    QCOMPARE(page.layout()->count(), 1);
    // reference data is prepared first, in this order
    const QStringList names = testsupport::requestNames();
    QCOMPARE(names.mid(0, 3), (QStringList{"FuturesLogicInterface::InitData", "BondInfoLogic::init",
                                           "SecurityProvideLoanTradeLogic::init"}));
    // Queued signals across threads need their argument types known to the meta-type system; these
    // names must be known once init has run.
    for (const char *type : {"KrNormalRsp", "KrNormalRsp &", "InsManType", "KrInstructionNodeType",
                             "QList<QMap<int, QVariantMap>>", "QMap<QString,QList<QMap<int,QVariantMap>>>"})
        QVERIFY2(QMetaType::type(type) != QMetaType::UnknownType, type);
}

void tst_Plugin::modePanelStartsAtZeroWithNothingChecked()
{
    PluginPropertityPanel panel(nullptr);
    QCOMPARE(panel.objectName(), QString("PluginPropertityPanel"));
    QCOMPARE(panel.windowTitle(), QString("Form"));
    // Mode 0 is the starting value even though no button is checked, so mode 0 alone does not
    // imply the first button is selected.
    QCOMPARE(panel.mode(), 0);
    for (QRadioButton *b : panel.findChildren<QRadioButton *>())
        QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
}

void tst_Plugin::modePanelSetMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("checked");
    QTest::newRow("issue") << 0 << "radio_InstOrder";
    QTest::newRow("approval") << 1 << "radio_InstExam";
    QTest::newRow("distribution") << 2 << "radio_InstDist";
    QTest::newRow("active execution") << 3 << "radio_InstExcuActive";
    QTest::newRow("execution review") << 4 << "radio_InstExcuCheck";
    QTest::newRow("automatic planning") << 5 << "radio_AutoPlan";
    // Out-of-range modes are still stored and read back, but they check no button.
    QTest::newRow("below range") << -1 << "";
    QTest::newRow("above range") << 6 << "";
}

void tst_Plugin::modePanelSetMode()
{
    QFETCH(int, mode);
    QFETCH(QString, checked);
    PluginPropertityPanel panel(nullptr);
    panel.setMode(mode);
    QCOMPARE(panel.mode(), mode);
    QStringList checkedNames;
    for (QRadioButton *b : panel.findChildren<QRadioButton *>())
        if (b->isChecked())
            checkedNames.append(b->objectName());
    QCOMPARE(checkedNames, checked.isEmpty() ? QStringList() : QStringList{checked});
}

void tst_Plugin::modePanelClicks()
{
    PluginPropertityPanel panel(nullptr);
    // Starting at 5 means the first click, on mode 4, is a real change, and each later click moves
    // to a new mode.
    panel.setMode(5);
    const QList<QPair<QString, int>> clicks{{"radio_InstExcuCheck", 4}, {"radio_InstOrder", 0}, {"radio_InstExam", 1},
                                           {"radio_InstDist", 2}, {"radio_InstExcuActive", 3}, {"radio_AutoPlan", 5}};
    for (const auto &c : clicks) {
        auto *b = panel.findChild<QRadioButton *>(c.first);
        QVERIFY(b);
        b->click();
        QCOMPARE(panel.mode(), c.second);
        // one choice at a time
        int checked = 0;
        for (QRadioButton *r : panel.findChildren<QRadioButton *>())
            checked += r->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);
    }
}

void tst_Plugin::modePanelGridOrder()
{
    PluginPropertityPanel panel(nullptr);
    auto *grid = panel.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    QVERIFY(grid);
    const QStringList expected{"指令执行复核通用", "指令执行主动通用", "指令分发通用", "指令审批通用", "指令下达通用", "交易自动规划"};
    // The grid has one row per mode, six in all, and each row's button in column 0 must carry the
    // matching label in this fixed order.
    QCOMPARE(grid->rowCount(), 6);
    for (int row = 0; row < 6; ++row) {
        auto *b = qobject_cast<QRadioButton *>(grid->itemAtPosition(row, 0)->widget());
        QVERIFY(b);
        QCOMPARE(b->text(), expected.at(row));
    }
    QVERIFY(panel.findChild<QLayout *>(QStringLiteral("verticalLayout")));
    QVERIFY(panel.findChild<QLayout *>(QStringLiteral("horizontalLayout")));
}

// `QTEST_MAIN` supplies `main`, creates the application object the widgets need, and runs the
// slots of `tst_Plugin`.
QTEST_MAIN(tst_Plugin)
#include "tst_plugin.moc"

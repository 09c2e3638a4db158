// libFuzzer target: the fixture loader with whatever the input is. An accepted fixture is
// then loaded through the presenter, every node, in the mode the input's size picks, and
// the instruction service is asked for every instruction by id. A refused fixture must
// leave the model as it was, which the next input's load relies on.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DIM_BUILD_FUZZ=ON -DIM_SANITIZE=ON
//   cmake --build build-fuzz --target fuzz_fixture
//   build-fuzz/bin/fuzz_fixture -max_total_time=600 fuzz/corpus/fixture
#include "hostapi.h"
#include "instructionbusinessdatainterface.h"
#include "presenterclass.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static PresenterClass *presenter = new PresenterClass(QStringLiteral("fuzz"), nullptr);
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QJsonDocument doc = QJsonDocument::fromJson(input);
    QString error;
    if (!host::loadFixture(doc.object(), &error))
        return 0;
    presenter->setMode(int(size % 6));
    for (int node = 0; node <= 3; ++node)
        presenter->receivedmsg(KrInstructionNodeType(node), QString::number(int(size % 12)), 0);
    for (const tagInstructionInfo &i : InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNode_Issue, 0))
        InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Execute, i.instructionId);
    host::clearJournal();
    return 0;
}

#pragma once
// The instruction record as the book store keeps it: one JSON object per instruction,
// with the same keys as the fixture, so that tagInstructionInfo::fromJson reads it back.
#include "hosttypes.h"

#include <QByteArray>
#include <QJsonObject>

namespace host {

QJsonObject instructionToJson(const tagInstructionInfo &instruction);
// Compact UTF-8 text of instructionToJson.
QByteArray instructionToText(const tagInstructionInfo &instruction);
// False when `text` is not a JSON object.
bool instructionFromText(const QByteArray &text, tagInstructionInfo *instruction);

} // namespace host

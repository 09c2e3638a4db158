#pragma once
// The instruction record as the book store keeps it: one JSON object per instruction,
// with the same keys as the fixture, so that tagInstructionInfo::fromJson reads it back.
#include "hosttypes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

namespace host {

QJsonObject instructionToJson(const tagInstructionInfo &instruction);
// Compact UTF-8 text of instructionToJson.
QByteArray instructionToText(const tagInstructionInfo &instruction);
// False when `text` is not a JSON object.
bool instructionFromText(const QByteArray &text, tagInstructionInfo *instruction);

// An operation's changes as its notification carries them to the other connections: the change
// log's entries, consecutive in their sequence, each with the record it wrote as stored.
struct NoticeEntry {
    qint64 seq = 0;
    qint64 version = 0;
    QString id;
    QByteArray text; // instructionToText of the record
};
// {"changes":[{"seq":…,"version":…,"id":"…","record":{…}},…]}
QByteArray changeNotice(const QList<NoticeEntry> &entries);
// A notice too long to send as it is, compressed: {"packed":"<base64 of qCompress>"}.
QByteArray packedNotice(const QByteArray &notice);

struct NoticedChange {
    qint64 seq = 0;
    qint64 version = 0;
    tagInstructionInfo record;
};
// Reads a notice as strictly as the book's rows are read: false (and nothing of it taken) for
// anything but an object of at least one change, with sequences that follow each other from 1 on,
// versions of at least 1, each id once, and each record a JSON object that names itself by the
// id it is filed under. Counters past 2^53 are refused (JSON numbers lose digits there).
// A packed notice is unpacked first; one that claims to unpack to more than a few megabytes, or
// does not unpack, is refused.
bool readChangeNotice(const QByteArray &notice, QList<NoticedChange> *changes);

} // namespace host

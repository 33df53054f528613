#include "app/WindowCaption.h"

#include "support/VerInfo.h"

namespace tamrik {

QString windowCaption(const QString& programFileName) {
    try {
        const TVerInfoRes verInfo(programFileName);
        return QStringLiteral("TamrikPOS Manager - versjon %1")
            .arg(verInfo.GetPreDefKeyString(TVerInfoType::viFileVersion));
    } catch (const std::exception&) {
        // No readable version data: the program runs under its plain name.
        return QStringLiteral("TamrikPOS Manager");
    }
}

}  // namespace tamrik

// write_idcard: writes the card file that the simulated identity-card reader
// returns, from the values of the card's fields.
//
//   write_idcard FILE --name 张三 --sex 男 --nation 汉 --birth 19900101 --id 110101199001011234
//
// Fields left out stay empty. The file is owner-only (a patient's data).
#include "IDCardReader.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    platform::TIDCardInfo info;
    QString file;
    const struct {
        const char* option;
        QString* value;
    } options[] = {{"--name", &info.name},
                   {"--sex", &info.sex},
                   {"--nation", &info.nation},
                   {"--birth", &info.birth},
                   {"--id", &info.idNumber}};
    for (int i = 0; i < args.size(); ++i) {
        bool known = false;
        for (const auto& o : options) {
            if (args[i] == QLatin1String(o.option) && i + 1 < args.size()) {
                *o.value = args[++i];
                known = true;
            }
        }
        if (known)
            continue;
        if (args[i].startsWith(QLatin1String("--")) || !file.isEmpty()) {
            file.clear();
            break;
        }
        file = args[i];
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: write_idcard FILE [--name N] [--sex S] [--nation N] [--birth yyyymmdd] [--id NUMBER]\n");
        return 2;
    }
    QString error;
    if (!platform::WriteIDCardFile(file, info, &error)) {
        std::fprintf(stderr, "write_idcard: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

// The request log's masking of patients' personal data (apart from the
// service's unit: the request layer's header and the broker's cannot meet in
// one unit).
#include "commfun.h"

QString MaskPersonalData(const QString& Text); // uThreadReceiver.h

void InstallRequestLogMask()
{
    SetRequestLogFilter(&MaskPersonalData);
}

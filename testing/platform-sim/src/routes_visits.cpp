// The visit's record authorisations.
//   POST /visitsRecordAuth/deleteByDidAndPid?patientIdNumber=..&doctorIdNumber=..
//   withdraws the doctor's access to the patient's records; the request is
//   recorded (/__sim/requests) and answered with success.
#include "SimCore.h"

SIM_ROUTE("POST", "/visitsRecordAuth/deleteByDidAndPid")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    if (ctx.req.queryValue(QStringLiteral("patientIdNumber")).isEmpty() ||
        ctx.req.queryValue(QStringLiteral("doctorIdNumber")).isEmpty())
        return SimReply::envelope(QStringLiteral("500"), QStringLiteral("参数错误"));
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("成功"));
}

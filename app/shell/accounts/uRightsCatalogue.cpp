/*
 * Holds the menu of rights as a fixed table and flattens it into a list of captions.
 * RightsCatalogue owns the table, and AllRights walks it in order, so a right added to the table
 * reaches the callers of both. The captions themselves are the identifiers, so changing one
 * changes the right it stands for.
 */
#include "uRightsCatalogue.h"

const QList<TRightGroup>& RightsCatalogue()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. An entry without a second value is visible by default; only those marked false are
    // hidden.
    static const QList<TRightGroup> groups = {
        {QStringLiteral("门诊就诊"), true,
         {{QStringLiteral("门诊挂号")}, {QStringLiteral("医生门诊")}, {QStringLiteral("划价收费")},
          {QStringLiteral("药房发药")}, {QStringLiteral("在线问诊")}}},
        {QStringLiteral("查询统计"), true,
         {{QStringLiteral("就诊记录")}, {QStringLiteral("交易记录")}, {QStringLiteral("日收入统计")},
          {QStringLiteral("月收入统计")}, {QStringLiteral("年收入统计")}}},
        {QStringLiteral("基础设置"), true,
         {{QStringLiteral("基础字典"), false}, {QStringLiteral("西成药维护")},
          {QStringLiteral("其他费用维护")}, {QStringLiteral("中草药维护")},
          {QStringLiteral("实验室检查维护")}, {QStringLiteral("辅助检查维护")},
          {QStringLiteral("收费项目"), false}, {QStringLiteral("挂号费维护")}}},
        {QStringLiteral("库存管理"), true,
         {{QStringLiteral("入库管理")}, {QStringLiteral("出库管理")}, {QStringLiteral("当前库存")},
          {QStringLiteral("库存盘点")}}},
        {QStringLiteral("个人中心"), true,
         {{QStringLiteral("基本信息")}, {QStringLiteral("医生认证")}, {QStringLiteral("安全设置")}}},
        {QStringLiteral("模板维护"), true,
         {{QStringLiteral("病历模板维护")}, {QStringLiteral("西药处方模板维护")},
          {QStringLiteral("中药处方模板维护")}}},
        {QStringLiteral("机构管理"), true,
         {{QStringLiteral("机构认证")}, {QStringLiteral("账号管理")}, {QStringLiteral("账户管理")},
          {QStringLiteral("药剂师管理"), false}, {QStringLiteral("诊所设置")}}},
        {QStringLiteral("系统设置"), true, {}},
    };
    return groups;
}

// The third group, for example, yields 7 names: its caption and 6 of its 8 entries, as two are
// hidden. The last group has no entries and yields its caption alone.
QStringList AllRights()
{
    QStringList out;
    for (const TRightGroup& g : RightsCatalogue()) {
        out << g.caption;   // groups count whether shown or not
        for (const TRightEntry& e : g.entries)
            if (e.visible && e.caption != QLatin1String("-"))
                out << e.caption;
    }
    return out;
}

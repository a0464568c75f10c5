#pragma once
// The synchronisation control row of tb_data_sync_config: one row per
// installation, shared with the sync service.
#include <QDateTime>
#include <QString>

class Ttb_data_sync_configEntity {
public:
    QString cfg_id;                // 32 hexadecimal characters
    QString cfg_institution_id;    // the institution of this installation
    QString cfg_sync_flag;         // synchronisation mode code
    QDateTime cfg_last_sync_time;  // last completed synchronisation; invalid = none (1899-12-30)
    int cfg_sync_interval = 0;
    int cfg_sync_days = 0;
    int cfg_sync_progress = 0;     // written by the sync service

    // Copies all seven members; nullptr throws std::invalid_argument.
    void Assign(const Ttb_data_sync_configEntity* Source);
    // JSON with the column names as members, the date in ISO 8601 as UTC
    // (none: empty text).
    QString ToJsonString() const;
    // False (entity unchanged) when the text is not a JSON object.
    bool FromJsonString(const QString& json);
};

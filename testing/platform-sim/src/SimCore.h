#pragma once
// The simulator's heart: the in-memory state seeded from a JSON fixture, the
// table of answered paths, the switches that make a path misbehave and the
// record of every request and mail received.
//
// Adding a path: in a routes_*.cpp file write
//     SIM_ROUTE("POST", "/account/queryExist") { ...; return SimReply::ok(data); }
// The body sees `ctx` (SimContext): the request, the state and helpers. A path
// without code can also be answered from the fixture: a member of "replies"
// named "METHOD /path" or "/path" holds the JSON returned as it is.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrlQuery>
#include <functional>

struct SimRequest {
    QString method;                      // "GET", "POST", ...
    QString path;                        // decoded path, e.g. "/sys/getVerificationCode"
    QUrlQuery query;
    QString rawQuery;                    // the query as it arrived, still percent-encoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool tls = false;

    QByteArray header(const QByteArray& name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray& name) const;
    QJsonObject json() const;            // the body as a JSON object (empty when it is none)
    QString queryValue(const QString& key) const;
};

struct SimReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json;charset=UTF-8";
    bool abort = false;                  // close the connection without an answer
    int delayMs = 0;
    // Body misbehaviour (the full length is announced either way):
    int stallAfter = -1;                 // send only this many body bytes, then stay silent
    int dripMs = 0;                      // send the body one byte every dripMs
    // Streamed bodies: the body read from this file (any size) instead of
    // `body`, and/or sent in chunks without an announced length.
    QString filePath;
    bool chunked = false;

    static SimReply json(const QJsonObject& o, int status = 200);
    // The platform's envelope: code, msg, message, ok and data.
    static SimReply envelope(const QJsonValue& code, const QString& message, const QJsonValue& data = QJsonValue());
    static SimReply ok(const QJsonValue& data = QJsonValue(), const QString& message = QStringLiteral("成功"));
    static SimReply fail(int code, const QString& message);
    static SimReply raw(const QByteArray& body, const QByteArray& contentType, int status = 200);
};

class SimCore;
class SimStore;

struct SimContext {
    const SimRequest& req;
    QJsonObject& state;
    SimCore& core;

    // state[key] as an array / object (empty when missing) and write-back.
    QJsonArray array(const QString& key) const { return state.value(key).toArray(); }
    QJsonObject object(const QString& key) const { return state.value(key).toObject(); }
    // The first element of state[key] whose member `field` equals `value` (as text).
    QJsonObject findIn(const QString& key, const QString& field, const QString& value) const;
    // True when the request's "token" header is a token the platform issued
    // (or when the fixture does not ask for tokens: "requireToken" false).
    bool tokenValid() const;
};

using SimHandler = std::function<SimReply(SimContext&)>;

class SimRoutes {
public:
    static bool add(const QString& method, const QString& path, SimHandler handler);
    static const SimHandler* find(const QString& method, const QString& path);
private:
    static QHash<QString, SimHandler>& table();
};

#define SIM_CAT2(a, b) a##b
#define SIM_CAT(a, b) SIM_CAT2(a, b)
#define SIM_ROUTE(method, path)                                                        \
    static SimReply SIM_CAT(sim_route_, __LINE__)(SimContext & ctx);                   \
    static const bool SIM_CAT(sim_route_reg_, __LINE__) =                              \
        SimRoutes::add(method, path, &SIM_CAT(sim_route_, __LINE__));                  \
    static SimReply SIM_CAT(sim_route_, __LINE__)([[maybe_unused]] SimContext & ctx)

// How one path (or every path, "*") misbehaves.
struct SimSwitch {
    bool refuse = false;       // close the connection without an answer
    int delayMs = 0;           // answer late
    bool nonJson = false;      // answer a text that is not JSON
    int status = 0;            // answer this HTTP status (an error page)
    bool unauthorized = false; // answer {"code":401}
    QJsonValue reply;          // answer this JSON instead
    bool pageForever = false;  // every page claims one more page after it
    bool pageStuck = false;    // every page claims to be page 1 of very many
    int times = -1;            // requests it applies to; -1 until cleared
    int skip = 0;              // the first this many requests pass untouched
    bool applyThenClose = false; // answer as usual (its work is done), then close without the answer
    bool acceptOnly = false;   // answer {"code":"0"} without doing the path's work (nothing stored or run)

    static SimSwitch fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
};

struct SimMail {
    QString user;
    QString from;
    QStringList to;
    QByteArray data;
};

class SimCore {
public:
    explicit SimCore(QJsonObject fixture);

    // Answers one request of the platform, the map or the identity service
    // (control paths under /__sim/ included).
    SimReply handle(const SimRequest& req);

    void recordMail(const SimMail& mail);
    QJsonObject& state() { return m_state; }
    void setPorts(const QJsonObject& ports) { m_ports = ports; }

    // A new random token that the platform accepts from now on.
    QString issueToken();

    // The cloud store of the synchronisation paths (none: they refuse).
    void setStore(SimStore* store) { m_store = store; }
    SimStore* store() const { return m_store; }

private:
    SimReply control(const SimRequest& req);
    SimReply answer(const SimRequest& req);
    void applyPaging(SimReply& reply, const SimSwitch& sw) const;
    void reset();

    QJsonObject m_fixture;
    QJsonObject m_state;
    QJsonObject m_ports;
    QMap<QString, SimSwitch> m_switches;
    QJsonArray m_requests;
    QJsonArray m_mails;
    SimStore* m_store = nullptr;
};

/*
 * Works out the answer to each request the simulator receives. handle() records a request, looks
 * for a switch that changes its answer and otherwise lets answer() choose a registered route, a
 * canned reply from the state or a 404. Requests under /__sim/ go to control() first, so they are
 * neither recorded nor switched. Routes and control paths work on the same m_state, which reset()
 * copies back from the fixture. Nothing here takes a lock, so calls on one core must not overlap.
 */
#include "SimCore.h"
#include "SimStore.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>

// ---- request and reply helpers --------------------------------------------

QByteArray SimRequest::header(const QByteArray& name) const
{
    // When a name was sent more than once, the first one wins.
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// Tells an absent header from one sent with an empty value; header() answers both with an empty
// array.
bool SimRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QJsonObject SimRequest::json() const
{
    // A body that does not parse, or that holds an array, gives an empty object, so handlers see
    // missing members instead of an error.
    return QJsonDocument::fromJson(body).object();
}

QString SimRequest::queryValue(const QString& key) const
{
    // Percent escapes are decoded, but a '+' stays a plus, since QUrlQuery does not read it as a
    // space.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

SimReply SimReply::json(const QJsonObject& o, int status)
{
    SimReply r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

SimReply SimReply::envelope(const QJsonValue& code, const QString& message, const QJsonValue& data)
{
    QJsonObject o;
    o["code"] = code;
    o["msg"] = message;
    o["message"] = message;
    // Compared as text, so the number 0 and the string "0" both count as success, while 401 gives
    // ok false.
    o["ok"] = code.toVariant().toString() == QLatin1String("0");
    // An undefined value leaves the member out; a null value is written as "data": null.
    if (!data.isUndefined())
        o["data"] = data;
    return json(o);
}

SimReply SimReply::ok(const QJsonValue& data, const QString& message)
{
    // Looking up a missing JSON member gives an undefined value; turning it into null keeps "data"
    // present in a success reply.
    return envelope(0, message, data.isUndefined() ? QJsonValue(QJsonValue::Null) : data);
}

// The HTTP status stays 200, so a client sees the failure only in the body's code.
SimReply SimReply::fail(int code, const QString& message)
{
    return envelope(code, message, QJsonValue(QJsonValue::Null));
}

SimReply SimReply::raw(const QByteArray& body, const QByteArray& contentType, int status)
{
    SimReply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

QJsonObject SimContext::findIn(const QString& key, const QString& field, const QString& value) const
{
    for (const QJsonValue& v : state.value(key).toArray()) {
        const QJsonObject o = v.toObject();
        // As both sides are text, a stored number 7 matches the value "7". An element without the
        // field reads as empty text and so matches an empty value.
        if (o.value(field).toVariant().toString() == value)
            return o;
    }
    return {};
}

bool SimContext::tokenValid() const
{
    if (!state.value("requireToken").toBool(false))
        return true;
    const QString token = QString::fromUtf8(req.header("token"));
    // The check for empty keeps a request without the header from matching an empty entry in the
    // list.
    return !token.isEmpty() && state.value("tokens").toArray().contains(token);
}

// ---- routes ------------------------------------------------------------------

QHash<QString, SimHandler>& SimRoutes::table()
{
    // SIM_ROUTE fills the table from static initialisers, whose order across source files is not
    // fixed. A local static is built at the first call, so it exists before the first route is
    // added.
    static QHash<QString, SimHandler> t;
    return t;
}

bool SimRoutes::add(const QString& method, const QString& path, SimHandler handler)
{
    // The key has the form "POST /account/queryExist". Adding the same key again replaces the
    // earlier handler.
    table().insert(method.toUpper() + ' ' + path, std::move(handler));
    return true;
}

// The pointer goes into the table itself, so it must not be kept across a later add().
const SimHandler* SimRoutes::find(const QString& method, const QString& path)
{
    // An exact path beats any prefix, and a route for the request's own method beats one for "*".
    for (const QString& m : {method.toUpper(), QStringLiteral("*")}) {
        auto it = table().constFind(m + ' ' + path);
        if (it != table().constEnd())
            return &it.value();
    }
    // Paths registered as a prefix ("/files/*"), the longest first.
    const SimHandler* best = nullptr;
    // Starting below zero lets even an empty prefix (a path of just "*") match when nothing longer
    // does.
    qsizetype bestLen = -1;
    for (auto it = table().constBegin(); it != table().constEnd(); ++it) {
        const QString& key = it.key();
        if (!key.endsWith('*'))
            continue;
        const qsizetype sp = key.indexOf(' ');
        const QString m = key.left(sp);
        const QString prefix = key.mid(sp + 1).chopped(1);
        if ((m == method.toUpper() || m == QLatin1String("*")) && path.startsWith(prefix) && prefix.size() > bestLen) {
            best = &it.value();
            bestLen = prefix.size();
        }
    }
    return best;
}

// ---- switches ----------------------------------------------------------------

SimSwitch SimSwitch::fromJson(const QJsonObject& o)
{
    SimSwitch s;
    s.refuse = o.value("refuse").toBool();
    s.delayMs = o.value("delayMs").toInt();
    s.nonJson = o.value("nonJson").toBool();
    s.status = o.value("status").toInt();
    s.unauthorized = o.value("unauthorized").toBool() || o.value("unauthorizedOnce").toBool();
    // Undefined when the member is missing, unlike the null of a default SimSwitch. handle() and
    // toJson() use this to tell that no reply was given.
    s.reply = o.value("reply");
    s.pageForever = o.value("pageForever").toBool();
    s.pageStuck = o.value("pageStuck").toBool();
    // unauthorizedOnce is stored as unauthorized with a times of 1, unless times is given as well:
    // with "times": 3 it applies to three requests.
    s.times = o.value("times").toInt(o.value("unauthorizedOnce").toBool() ? 1 : -1);
    s.skip = o.value("skip").toInt();
    s.applyThenClose = o.value("applyThenClose").toBool();
    s.acceptOnly = o.value("acceptOnly").toBool();
    return s;
}

QJsonObject SimSwitch::toJson() const
{
    QJsonObject o;
    o["refuse"] = refuse;
    o["delayMs"] = delayMs;
    o["nonJson"] = nonJson;
    o["status"] = status;
    o["unauthorized"] = unauthorized;
    if (!reply.isUndefined())
        o["reply"] = reply;
    o["pageForever"] = pageForever;
    o["pageStuck"] = pageStuck;
    // times and skip show what is left, since handle() counts down the stored switch.
    o["times"] = times;
    o["skip"] = skip;
    o["applyThenClose"] = applyThenClose;
    o["acceptOnly"] = acceptOnly;
    return o;
}

// ---- core --------------------------------------------------------------------

SimCore::SimCore(QJsonObject fixture) : m_fixture(std::move(fixture))
{
    reset();
}

void SimCore::reset()
{
    // The fixture itself is never changed, so each reset starts from the same members. The ports
    // and the store pointer are kept, and rows already in the store are not touched.
    m_state = m_fixture;
    m_switches.clear();
    m_requests = QJsonArray();
    m_mails = QJsonArray();
}

QString SimCore::issueToken()
{
    // "T" and 32 hex digits: each 64-bit number is padded with zeros to 16.
    const QString token = QStringLiteral("T%1%2")
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    // value() returns a copy, so the longer list has to be written back. tokenValid() reads this
    // list, which means that a reset also forgets issued tokens.
    QJsonArray tokens = m_state.value("tokens").toArray();
    tokens.append(token);
    m_state["tokens"] = tokens;
    return token;
}

void SimCore::recordMail(const SimMail& mail)
{
    QJsonObject o;
    o["user"] = mail.user;
    o["from"] = mail.from;
    o["to"] = QJsonArray::fromStringList(mail.to);
    // Latin-1 maps each byte to one character, so mail data that is not valid UTF-8 survives in
    // the JSON and can be turned back with toLatin1().
    o["data"] = QString::fromLatin1(mail.data);
    m_mails.append(o);
}

SimReply SimCore::handle(const SimRequest& req)
{
    // Comes before the switches so that a "*" switch that refuses everything can still be cleared.
    if (req.path.startsWith(QLatin1String("/__sim/")))
        return control(req);

    QJsonObject rec;
    rec["method"] = req.method;
    rec["path"] = req.path;
    rec["query"] = req.query.toString(QUrl::FullyDecoded);
    rec["rawQuery"] = req.rawQuery;
    rec["tls"] = req.tls;
    QJsonObject hdrs;
    // Names are stored in lower case, so look up "content-type". Of a repeated header the last
    // value stays here, while SimRequest::header() gives the first.
    for (const auto& h : req.headers)
        hdrs[QString::fromLatin1(h.first).toLower()] = QString::fromUtf8(h.second);
    rec["headers"] = hdrs;
    rec["body"] = QString::fromUtf8(req.body);
    rec["time"] = QDateTime::currentMSecsSinceEpoch();
    // Bounds the memory of a long run: at 20000 records the oldest goes before the new one is
    // added.
    if (m_requests.size() >= 20000)
        m_requests.removeFirst();
    m_requests.append(rec);

    // The switch of the path, else the global one.
    SimSwitch sw;
    bool switched = false;
    // Only the first switch found counts. One for the exact path hides the "*" switch, even while
    // its own skip is still counting down.
    for (const QString& key : {req.path, QStringLiteral("*")}) {
        auto it = m_switches.find(key);
        if (it == m_switches.end())
            continue;
        // With skip 2 and times 1, two requests pass as usual, the third is switched and the
        // switch is then removed.
        if (it->skip > 0) {
            // Not yet: this request passes untouched.
            --it->skip;
            break;
        }
        // Copied before the countdown, because erase() destroys the entry when times goes from 1
        // to 0. A times of 0 or less is not counted, so that switch stays until it is cleared.
        sw = it.value();
        switched = true;
        if (it->times > 0 && --it->times == 0)
            m_switches.erase(it);
        break;
    }
    if (!switched)
        return answer(req);

    SimReply reply;
    // The first of these members that is set decides the answer and the later ones are ignored.
    // Paging and delay are added afterwards to whatever was chosen.
    if (sw.applyThenClose) {
        reply = answer(req);
        reply.abort = true;
    } else if (sw.acceptOnly) {
        reply = SimReply::ok();
    } else if (sw.refuse) {
        reply.abort = true;
    } else if (sw.status > 0) {
        reply = SimReply::raw("<html><body>error</body></html>", "text/html", sw.status);
    } else if (sw.nonJson) {
        reply = SimReply::raw("<html><body>Service Unavailable</body></html>", "text/html");
    } else if (sw.unauthorized) {
        reply = SimReply::fail(401, QStringLiteral("token已失效，请重新登录"));
    } else if (!sw.reply.isUndefined()) {
        // An object goes out as JSON, a string unchanged as plain text.
        reply = sw.reply.isObject() ? SimReply::json(sw.reply.toObject())
                                    : SimReply::raw(sw.reply.toString().toUtf8(), "text/plain");
    } else {
        // Reached by a switch that has only delay or paging members: the path does its normal
        // work.
        reply = answer(req);
    }
    if (sw.pageForever || sw.pageStuck)
        applyPaging(reply, sw);
    // Replaces a delay the route set itself, also with 0 when the switch names none.
    reply.delayMs = sw.delayMs;
    return reply;
}

SimReply SimCore::answer(const SimRequest& req)
{
    if (const SimHandler* h = SimRoutes::find(req.method, req.path)) {
        // The context holds references, so what a handler changes in ctx.state is changed in
        // m_state at once. It must not be kept after the handler returns.
        SimContext ctx{req, m_state, *this};
        return (*h)(ctx);
    }
    const QJsonObject canned = m_state.value("replies").toObject();
    // A reply named with the method, such as "POST /x", is preferred to one named "/x" for all
    // methods.
    for (const QString& key : {req.method + ' ' + req.path, req.path}) {
        if (canned.contains(key))
            return SimReply::json(canned.value(key).toObject());
    }
    return SimReply::json(QJsonObject{{"code", 404}, {"message", "no such path: " + req.path}}, 404);
}

void SimCore::applyPaging(SimReply& reply, const SimSwitch& sw) const
{
    QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    QJsonObject data = o.value("data").toObject();
    // A body that is no JSON object, such as the error page of a status switch, is left as it is.
    if (o.isEmpty())
        return;
    // For pageForever, a reply for page 3 claims 4 pages in total; a reply that names no page
    // counts as page 1 of 2.
    const int curr = qMax(1, data.value("currPage").toInt(1));
    // pageStuck wins when both are set.
    if (sw.pageStuck) {
        data["currPage"] = 1;
        data["totalPage"] = 1000000;
    } else {
        data["currPage"] = curr;
        data["totalPage"] = curr + 1;
    }
    data["totalCount"] = 1000000;
    if (!data.contains("list"))
        data["list"] = QJsonArray();
    o["data"] = data;
    // Only the body is taken over, so the abort flag and other members of the reply stay as they
    // were.
    const SimReply r = SimReply::json(o, reply.status);
    reply.body = r.body;
}

// ---- control API ---------------------------------------------------------------
//   GET  /__sim/ping               ports of the simulator
//   POST /__sim/reset              state from the fixture again; switches, records and mails cleared
//   POST /__sim/switch             {"path": "/x" or "*", switch members...}; {"path": p, "clear": true} removes
//   GET  /__sim/switches
//   GET  /__sim/requests[?path=/x] recorded requests (optionally of one path)
//   POST /__sim/requests/clear
//   GET  /__sim/mails              recorded mails
//   GET  /__sim/state              the whole state
//   POST /__sim/state              members given replace the state's members of that name
SimReply SimCore::control(const SimRequest& req)
{
    // Drops "/__sim" and keeps the slash: "/__sim/ping" becomes "/ping".
    const QString p = req.path.mid(6);
    const QJsonObject body = req.json();
    if (p == QLatin1String("/ping"))
        return SimReply::json(QJsonObject{{"ok", true}, {"ports", m_ports}});
    if (p == QLatin1String("/reset")) {
        reset();
        return SimReply::json(QJsonObject{{"ok", true}});
    }
    if (p == QLatin1String("/switch")) {
        // Without a path both setting and clearing mean the "*" switch. A new switch replaces the
        // stored one whole, its counts included.
        const QString path = body.value("path").toString(QStringLiteral("*"));
        if (body.value("clear").toBool())
            m_switches.remove(path);
        else
            m_switches.insert(path, SimSwitch::fromJson(body));
        return SimReply::json(QJsonObject{{"ok", true}});
    }
    if (p == QLatin1String("/switches")) {
        QJsonObject o;
        for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it)
            o[it.key()] = it->toJson();
        return SimReply::json(o);
    }
    if (p == QLatin1String("/requests")) {
        const QString path = req.queryValue("path");
        QJsonArray out;
        for (const QJsonValue& v : m_requests)
            if (path.isEmpty() || v.toObject().value("path").toString() == path)
                out.append(v);
        return SimReply::json(QJsonObject{{"requests", out}});
    }
    if (p == QLatin1String("/requests/clear")) {
        m_requests = QJsonArray();
        return SimReply::json(QJsonObject{{"ok", true}});
    }
    if (p == QLatin1String("/store"))
        return SimReply::json(QJsonObject{{"open", m_store && m_store->isOpen()},
                                          {"database", m_store ? m_store->databaseName() : QString()}});
    if (p == QLatin1String("/store/query")) {
        // A read of the store (one SELECT, read-only): columns and rows,
        // every value as text or null.
        SimRows rows;
        QString error;
        if (!m_store || !m_store->isOpen())
            return SimReply::json(QJsonObject{{"ok", false}, {"message", "no store"}}, 404);
        if (!m_store->select(body.value("sql").toString(), &rows, &error))
            return SimReply::json(QJsonObject{{"ok", false}, {"message", error}}, 400);
        QJsonArray columns;
        for (const SimColumn& c : rows.columns)
            columns.append(c.name);
        QJsonArray out;
        for (const auto& row : rows.rows) {
            QJsonArray r;
            // SQL NULL arrives as an invalid variant and becomes JSON null, which keeps it apart
            // from an empty string.
            for (const QVariant& v : row)
                r.append(v.isValid() ? QJsonValue(QString::fromUtf8(v.toByteArray())) : QJsonValue());
            out.append(r);
        }
        return SimReply::json(QJsonObject{{"ok", true}, {"columns", columns}, {"rows", out}});
    }
    if (p == QLatin1String("/mails"))
        return SimReply::json(QJsonObject{{"mails", m_mails}});
    if (p == QLatin1String("/state")) {
        // Members are not merged in depth: posting a "replies" object drops the canned replies it
        // does not name.
        if (req.method == QLatin1String("POST"))
            for (auto it = body.begin(); it != body.end(); ++it)
                m_state[it.key()] = it.value();
        return SimReply::json(m_state);
    }
    return SimReply::json(QJsonObject{{"ok", false}, {"message", "no such control path"}}, 404);
}

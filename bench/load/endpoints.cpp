/*
 * Gives a desk two interchangeable ways to run a statement behind Endpoint. HttpEndpoint sends it
 * to the server as a wire request, and DirectEndpoint translates it and runs it on a pooled
 * database connection. Both fold the outcome into an Answer, with ok set only on success and error
 * holding the first failure's message. login makes the PP_Login procedure call over a channel of
 * its own and pulls out the session and user ids that later requests need.
 */
#include "endpoints.h"

#include <variant>

#include "desk_mix.h"
#include "http_channel.h"
#include "wire/packet.h"

namespace bench {

namespace {

class HttpEndpoint final : public Endpoint {
public:
    HttpEndpoint(const std::string &url, std::string session)
        : m_channel(options(url)), m_session(std::move(session)) {}

    static channel::ChannelOptions options(const std::string &url) {
        channel::ChannelOptions o;
        o.url = url;
        o.timeoutMs = 30'000;
        return o;
    }

    // Transport failures get a "transport: " prefix to tell them apart from the server's sErr
    // text, which is passed on unchanged.
    Answer call(const std::string &operation, const std::string &sql) override {
        wire::Request request;
        request.operation = wire::operationOf(operation);
        request.sql = sql;
        request.session = m_session;
        auto r = m_channel.call(request);
        Answer a;
        if (!r) {
            a.error = "transport: " + r.error().message;
            return a;
        }
        // A non-empty session in any answer, even one with an sErr, replaces the stored one for
        // later calls.
        if (!r->session.empty())
            m_session = r->session;
        if (r->sErr != wire::kOk) {
            a.error = r->sErr;
            return a;
        }
        a.ok = true;
        a.ret = std::move(r->ret);
        a.packet = std::move(r->packet);
        return a;
    }

private:
    channel::HttpChannel m_channel;
    std::string m_session;
};

class DirectEndpoint final : public Endpoint {
public:
    DirectEndpoint(qm::Database &db, qm::Translator &translator)
        : m_db(db), m_translator(translator) {}

    Answer call(const std::string &operation, const std::string &sql) override {
        Answer a;
        auto batch = m_translator.translate(sql);
        if (!batch) {
            a.error = batch.error().message;
            return a;
        }
        auto lease = m_db.acquire();
        if (!lease) {
            a.error = lease.error().message;
            return a;
        }
        qm::Connection &c = **lease;
        if (auto r = c.begin(); !r) {
            a.error = r.error().message;
            return a;
        }
        wire::PacketWriter writer;
        std::int64_t last = 0;
        wire::Value value;
        // Every statement of the batch runs inside one transaction, and only the last one feeds
        // the result. For GetValue it is read as a scalar, for GetSql its rows stream into writer,
        // and otherwise its count is returned. Any failure returns before commit.
        for (std::size_t i = 0; i < batch->items.size(); ++i) {
            const auto *statement = std::get_if<qm::Statement>(&batch->items[i]);
            if (!statement) {
                a.error = "procedure calls are not part of the mix";
                return a;
            }
            const bool isLast = i + 1 == batch->items.size();
            if (isLast && operation == "GetValue") {
                auto v = c.scalar(*statement);
                if (!v) {
                    a.error = v.error().message;
                    return a;
                }
                value = std::move(*v);
                continue;
            }
            auto r = c.execute(*statement, isLast && operation == "GetSql" ? &writer : nullptr);
            if (!r) {
                a.error = r.error().message;
                return a;
            }
            last = *r;
        }
        if (auto r = c.commit(); !r) {
            a.error = r.error().message;
            return a;
        }
        a.ok = true;
        if (operation == "GetSql")
            a.packet = writer.finish();
        else if (operation == "GetValue")
            a.ret = std::move(value);
        else
            a.ret = last;
        return a;
    }

private:
    qm::Database &m_db;
    qm::Translator &m_translator;
};

} // namespace

// The request is iType 1 with the parameters user, then password, on a channel with the same
// 30-second timeout as the desk channels.
wire::Result<Login> login(const std::string &url, const std::string &user,
                          const std::string &password) {
    channel::HttpChannel channel(HttpEndpoint::options(url));
    wire::Request request;
    request.operation = wire::Operation::GetProc;
    request.procName = "PP_Login";
    request.iType = 1;
    request.param = {user, password};
    auto r = channel.call(request);
    if (!r)
        return r.error();
    if (r->sErr != wire::kOk)
        return wire::fail("PP_Login: " + r->sErr);
    // The packet is opened here for its column names and decoded again by packetRows for the cell
    // text; only the first row is used.
    auto reader = wire::PacketReader::open(r->packet);
    if (!reader)
        return wire::fail("PP_Login: " + reader.error().message);
    const auto rows = packetRows(r->packet);
    if (rows.empty() || r->session.empty())
        return wire::fail("PP_Login: the login was refused");
    Login l;
    l.session = r->session;
    const auto &columns = reader->columns();
    // Column names are compared upper-cased, so Id, UName or SRoleId also match.
    for (std::size_t i = 0; i < columns.size() && i < rows[0].size(); ++i) {
        std::string name = columns[i].name;
        for (auto &ch : name)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (name == "ID")
            l.uid = rows[0][i];
        else if (name == "UNAME")
            l.uname = rows[0][i];
        else if (name == "SROLEID")
            l.sroleid = rows[0][i];
    }
    if (l.uid.empty())
        return wire::fail("PP_Login answered no ID");
    // A missing role id becomes "0" instead of failing, unlike a missing ID.
    if (l.sroleid.empty())
        l.sroleid = "0";
    return l;
}

std::unique_ptr<Endpoint> httpEndpoint(const std::string &url, const std::string &session) {
    return std::make_unique<HttpEndpoint>(url, session);
}

std::unique_ptr<Endpoint> directEndpoint(qm::Database &db, qm::Translator &translator) {
    return std::make_unique<DirectEndpoint>(db, translator);
}

} // namespace bench

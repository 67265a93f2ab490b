#pragma once
// The whole stack in one process for the benchmarks: a fresh SQLite database made as
// "qmserver init" (and "demo") make it, the service on a loopback HTTP listener, and a desk
// (Global and DM from a Setting.ini pointing at it) logged in as the administrator.

#include <QFile>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "app/database_url.h"
#include "app/translators.h"
#include "data/ClientDataSet.h"
#include "data/Login.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "http/http_server.h"
#include "schema/schema.h"
#include "service/service.h"

class InProcessStack {
public:
    // Everything in folder; an error text, or empty when the desk is logged in.
    std::string start(const QString &folder, bool demo, int httpThreads, const std::string &secret)
    {
        dbPath = folder.toStdString() + "/crm.sqlite";
        auto opened = qm::app::openDatabaseUrl("sqlite:" + dbPath, 8, qm::app::sqliteOpenHook());
        if (!opened)
            return opened.error().message;
        database = opened->database;
        {
            auto lease = database->acquire();
            if (!lease)
                return lease.error().message;
            if (auto r = qm::schema::init(**lease, {}); !r)
                return "init: " + r.error().message;
            if (demo)
                if (auto r = qm::schema::demo(**lease); !r)
                    return "demo: " + r.error().message;
        }
        qm::ServiceOptions serviceOptions;
        serviceOptions.sessionSecret = secret;
        service = std::make_unique<qm::Service>(serviceOptions);
        service->addPort(1, database, qm::app::translatorFactory());
        qm::http::HttpOptions httpOptions;
        httpOptions.port = 0;
        httpOptions.threads = httpThreads;
        server = std::make_unique<qm::http::HttpServer>(*service, httpOptions);
        auto port = server->start();
        if (!port)
            return port.error().message;

        QFile ini(folder + "/Setting.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return "cannot write Setting.ini";
        ini.write(QStringLiteral("[Setting]\nURL=http://127.0.0.1:%1/bin\nRecNo=1\n").arg(*port).toUtf8());
        ini.close();
        Global = new TGlobal(folder + "/crmdesk", folder + "/registry.ini");
        DM = new TDM;
        TClientDataSet login;
        if (LoginUser(QStringLiteral("admin"), QStringLiteral("807219"), login) != LoginResult::Ok)
            return "login as admin failed";
        return {};
    }

    ~InProcessStack()
    {
        delete DM;
        DM = nullptr;
        delete Global;
        Global = nullptr;
        if (server)
            server->stop();
    }

    // The tables and views, as a translator of the benchmark's own needs them.
    std::vector<qm::TableInfo> catalogue() const
    {
        if (auto lease = database->acquire())
            if (auto tables = (*lease)->describe())
                return std::move(*tables);
        return {};
    }

    std::string dbPath;
    std::shared_ptr<qm::Database> database;
    std::unique_ptr<qm::Service> service;
    std::unique_ptr<qm::http::HttpServer> server;
};

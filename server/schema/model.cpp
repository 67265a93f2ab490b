/*
 * Builds the in-memory description of the CRM database that the DDL renderer and the seeder
 * consume. Small helpers turn a name into a Column with a kind, nullness and default. tables()
 * lists each table with its keys, uniques, references and indexes. views() assembles each view's
 * SELECT from shared column lists and the owner joins. The trigram, searched-column, guard,
 * initials and date lists complete the Model. crmModel builds everything afresh on each call, and
 * it must derive the searched columns after the trigram indexes.
 */
#include "model.h"

#include <initializer_list>

namespace qm::schema {

namespace {

// The ten custom-field slots shared by clients and contacts. The table columns, the view select
// lists and both trigram indexes all iterate this one array, so they keep the same order.
constexpr std::string_view kCustomFields[] = {"FLD1", "FLD2", "FLD3", "FLD4", "FLD5",
                                              "FLD6", "FLD7", "FLD8", "FLD9", "FLD10"};

// The helpers fix a convention. key is the not-null assigned ID, name a not-null text, id a
// not-null integer, and flag a not-null integer with a default (0 unless given). stamp is a
// nullable date-time that defaults to now; the rest are nullable.
Column key() { return {"ID", Kind::Key, true}; }
Column text(std::string_view name) { return {name, Kind::Text}; }
Column name(std::string_view name) { return {name, Kind::Text, true}; }
Column integer(std::string_view name) { return {name, Kind::Integer}; }
Column id(std::string_view name) { return {name, Kind::Integer, true}; }
Column flag(std::string_view name, Default d = Default::Zero) {
    return {name, Kind::Integer, true, d};
}
Column money(std::string_view name) { return {name, Kind::Money}; }
Column date(std::string_view name) { return {name, Kind::Date}; }
Column dateTime(std::string_view name) { return {name, Kind::DateTime}; }
Column stamp(std::string_view name) { return {name, Kind::DateTime, false, Default::Now}; }

// Appends FLD1 to FLD10 as nullable text after whatever columns the table already has.
void addCustomFields(std::vector<Column> &columns) {
    for (auto f : kCustomFields)
        columns.push_back(text(f));
}

// "a.X, a.Y, ..." for a view's select list.
std::string list(std::string_view alias, std::initializer_list<std::string_view> columns) {
    std::string out;
    // Separators go only between items, so list("c", {"ID", "UUID"}) gives "c.ID, c.UUID" and an
    // empty list gives an empty string.
    for (auto c : columns) {
        if (!out.empty())
            out += ", ";
        out.append(alias).append(".").append(c);
    }
    return out;
}

// The same join as list, over the custom slots: customFields("c") yields "c.FLD1, c.FLD2, ...,
// c.FLD10".
std::string customFields(std::string_view alias) {
    std::string out;
    for (auto f : kCustomFields) {
        if (!out.empty())
            out += ", ";
        out.append(alias).append(".").append(f);
    }
    return out;
}

// The owner and his department, joined to a client aliased c. Left joins:
// a client whose owner is gone (or the shared owner 147) still shows.
constexpr std::string_view kOwnerJoins = " LEFT JOIN UserInfo u ON u.ID = c.UUID"
                                         " LEFT JOIN xOrg o ON o.ID = u.OrgID";

// Orders the client columns as the Client table holds them: the base columns, the ten custom
// fields, then the three dates that tables() appends after them.
std::string clientColumns() {
    return list("c", {"ID", "UUID", "ClientName", "Province", "City", "sLevel", "sType",
                      "consultType", "Trade", "NoGetMoney"}) +
           ", " + customFields("c") + ", " + list("c", {"INDATE", "LDATE", "NextDate"});
}

// Shared by vClientLink and vClientFav. The select holds client columns, contact columns and the
// contact's PY exposed as FLD11. Then come `extra`, which must begin with its own comma, and
// `from`, which must alias the client as c and the contact as l. The owner joins follow.
std::string contactSelect(std::string_view extra, std::string_view from) {
    return "SELECT c.ID, c.UUID, u.OrgID, u.UNAME, o.OrgName, " +
           list("c", {"ClientName", "Province", "City", "INDATE", "LDATE", "NextDate", "sLevel",
                      "sType", "consultType", "Trade", "NoGetMoney"}) +
           ", " + customFields("c") + ", " +
           list("l", {"SNAME", "SEX", "Born", "Duty", "Tel", "Fax", "Phone", "HomeTel", "QQ",
                      "Addr", "Nick", "sMemo"}) +
           ", l.PY AS FLD11" + std::string(extra) + " FROM " + std::string(from) +
           std::string(kOwnerJoins);
}

std::vector<Table> tables() {
    std::vector<Table> t;

    // Referenced tables come first so that references point backwards.
    t.push_back({"xOrg", {key(), name("OrgName")}, {}, {{"OrgName"}}});
    t.push_back({"xRole", {key(), name("RoleName")}, {}, {{"RoleName"}}});
    t.push_back({"xSRole", {key(), name("SRoleName")}, {}, {{"SRoleName"}}});
    // xFunc's ID is a plain not-null integer with its own primary key, not an assigned key, so the
    // seeded function IDs stay as given.
    t.push_back({"xFunc",
                 {{"ID", Kind::Integer, true}, name("FunName"), text("Caption")},
                 {"ID"},
                 {{"FunName"}}});
    // ULOGIN and UNAME are each unique on their own. OrgID, RoleID and SRoleID are indexed but
    // carry no references because they hold 0 for none; the delete guards in crmModel protect them
    // instead.
    t.push_back({"UserInfo",
                 {key(), name("ULOGIN"), name("UNAME"), {"Pwd", Kind::Bytes}, text("Sex"),
                  text("sLevel"), date("Born"), date("InDate"), date("OutDate"), text("TEL"),
                  text("Phone"), text("sMemo"), flag("IsAdmin"), flag("IsSearchAll"),
                  flag("IsSearchOrg"),
                  // Users added without flags (the spreadsheet import) can log in.
                  flag("IsUse", Default::One), flag("OrgID"), flag("RoleID"), flag("SRoleID"),
                  text("WSULOGIN"), text("WSPASS")},
                 {},
                 {{"ULOGIN"}, {"UNAME"}},
                 {},
                 {{"OrgID"}, {"RoleID"}, {"SRoleID"}}});

    // (UUID, ID): a user's clients newest first straight from the index. The
    // pickers and tree nodes count by level, type, way, trade, province and city.
    // The conversion statistics read each owner's clients by registration from
    // one covering index, without a visit to each row.
    Table client{"Client",
                 {key(), integer("UUID"), name("ClientName"), text("Province"), text("City"),
                  text("sLevel"), text("sType"), text("consultType"), text("Trade"),
                  money("NoGetMoney")},
                 {},
                 {{"ClientName"}},
                 {},
                 {{"UUID", "ID"}, {"INDATE"}, {"LDATE"}, {"NextDate"}, {"sLevel"}, {"sType"},
                  {"consultType"}, {"Trade"}, {"Province"}, {"City"}},
                 {{"UUID", "INDATE", "sLevel", "NoGetMoney"}}};
    // Custom fields and dates are added after the initializer. The indexes and covering index
    // above therefore name INDATE, LDATE and NextDate before they join the column list. This order
    // sets the column order that clientColumns repeats.
    addCustomFields(client.columns);
    // INDATE defaults to the time of insert; LDATE and NextDate start null.
    client.columns.push_back(stamp("INDATE"));
    client.columns.push_back(dateTime("LDATE"));
    client.columns.push_back(date("NextDate"));
    t.push_back(std::move(client));

    // A contact is deleted with its client (cascade), and (CID, SNAME) is unique, so a client
    // can't have two contacts of the same name.
    Table link{"ClientLink",
               {key(), id("CID"), name("SNAME"), text("SEX"), date("Born"), text("Duty"),
                text("Tel"), text("Fax"), text("Phone"), text("HomeTel"), text("QQ"),
                text("Addr"), text("Nick"), text("sMemo")},
               {},
               {{"CID", "SNAME"}},
               {{"CID", "Client", true}},
               // The duplicate check on saving a contact looks up these numbers.
               {{"Phone"}, {"Tel"}, {"HomeTel"}, {"QQ"}}};
    addCustomFields(link.columns);
    // PY is kept by the initials rule in crmModel, derived from SNAME.
    link.columns.push_back(text("PY"));
    t.push_back(std::move(link));

    // ClientRec, ClientSale and ClientChg rows are all deleted together with their client.
    t.push_back({"ClientRec",
                 {key(), id("CID"), text("sTitle"), text("sConent"), text("People"),
                  text("sMemo"), dateTime("sTime"), text("GPEOPLE")},
                 {},
                 {},
                 {{"CID", "Client", true}},
                 {{"CID"}, {"sTime"}}});
    t.push_back({"ClientSale",
                 {key(), id("CID"), text("consultType"), date("sDate"), money("sMoney"),
                  flag("IsKP"), money("sMoney1"), flag("IsZSale"), text("sMemo"),
                  text("GPEOPLE")},
                 {},
                 {},
                 {{"CID", "Client", true}},
                 {{"CID"}, {"sDate"}}});
    // The composite key (CID, UUID) allows one share per client and user; deleting either the
    // client or the user removes the share.
    t.push_back({"ClientShare",
                 {id("CID"), id("UUID")},
                 {"CID", "UUID"},
                 {},
                 {{"CID", "Client", true}, {"UUID", "UserInfo", true}},
                 {{"UUID"}}});
    // DOID, FID and TOID are plain integers without references, so they never block deleting the
    // users they name.
    t.push_back({"ClientChg",
                 {key(), id("CID"), text("DOUSER"), text("FUSER"), text("TUSER"),
                  text("Reason"), integer("DOID"), integer("FID"), integer("TOID"),
                  stamp("sDate")},
                 {},
                 {},
                 {{"CID", "Client", true}},
                 {{"CID"}}});
    // One favourite per client and user; deleting either side removes it.
    t.push_back({"ClientFav",
                 {id("CID"), id("SUID")},
                 {"CID", "SUID"},
                 {},
                 {{"CID", "Client", true}, {"SUID", "UserInfo", true}},
                 {{"SUID"}}});
    t.push_back({"xDict", {key(), name("SN"), name("SV")}, {}, {{"SN", "SV"}}});
    t.push_back({"xSql",
                 {key(), integer("UUID"), text("SN"), text("Sql"), flag("IsPub")},
                 {},
                 {},
                 {},
                 {{"UUID"}}});
    // (TID, Col) is unique, which matches the 2 x 10 slots that init seeds.
    t.push_back({"xCstFld",
                 {key(), id("TID"), name("Col"), text("Cap"), flag("IsUse")},
                 {},
                 {{"TID", "Col"}}});
    // Rows go with their role, but FuncID has no cascade, so deleting a function that a role still
    // grants is refused.
    t.push_back({"xRoleFunc",
                 {id("RoleID"), id("FuncID"), flag("IsAdd"), flag("IsDel"), flag("IsUpd")},
                 {"RoleID", "FuncID"},
                 {},
                 {{"RoleID", "xRole", true}, {"FuncID", "xFunc", false}}});
    t.push_back({"xSRoleD",
                 {id("SRoleID"), id("UUID")},
                 {"SRoleID", "UUID"},
                 {},
                 {{"SRoleID", "xSRole", true}, {"UUID", "UserInfo", true}},
                 {{"UUID"}}});
    // Keyed by SN alone, so each setting name holds exactly one row.
    t.push_back({"xSetting", {name("SN"), text("SV"), integer("IV")}, {"SN"}});
    t.push_back({"xLog",
                 {key(), integer("UUID"), text("UNAME"), text("sType"), text("MSG"),
                  stamp("iTIME")},
                 {},
                 {},
                 {},
                 {{"UUID"}, {"iTIME"}, {"sType"}}});
    t.push_back({"SMsLog",
                 {key(), integer("UUID"), text("sContent"), text("Infos"), stamp("sTime")},
                 {},
                 {},
                 {},
                 {{"UUID"}, {"sTime"}}});
    // The local SMS gateway's outbox: one row per recipient of each accepted
    // batch (BatchID: the key of the batch's first row).
    t.push_back({"SmsOutbox",
                 {key(), integer("BatchID"), stamp("sTime"), text("CorpID"), name("Mobile"),
                  text("Content"), text("Cell"), text("SendTime")},
                 {},
                 {},
                 {},
                 {{"BatchID"}, {"sTime"}}});
    // Pinyin initial of each first-level hanzi, for ClientLink.PY.
    t.push_back({"xPinyin", {name("ch"), name("py")}, {"ch"}});
    return t;
}

std::vector<View> views() {
    std::vector<View> v;
    // Owner columns come through left joins, so they are null for a client whose owner row is
    // missing; only ID and ClientName are declared not null.
    v.push_back({"vClient",
                 "SELECT " + clientColumns() + ", u.UNAME, o.OrgName, u.OrgID FROM Client c" +
                     std::string(kOwnerJoins),
                 {"ID", "ClientName"}});
    // An inner join, so a client without contacts has no row in this view.
    v.push_back({"vClientLink", contactSelect("", "ClientLink l JOIN Client c ON c.ID = l.CID"),
                 {"ID", "ClientName", "SNAME"}});
    // The client's ID stays ID and the record's key is renamed RecID, so the view's ID is the
    // client's, as searchedColumns assumes.
    v.push_back({"vClientRec",
                 "SELECT c.ID, c.UUID, u.OrgID, u.UNAME, o.OrgName, c.ClientName, " +
                     list("r", {"GPEOPLE", "sTitle", "sConent", "sTime", "People", "sMemo"}) +
                     ", r.ID AS RecID FROM ClientRec r JOIN Client c ON c.ID = r.CID" +
                     std::string(kOwnerJoins),
                 {"ID", "ClientName", "RecID"}});
    // The sale's consultType is exposed as SaleType and its key as SaleID, keeping ID for the
    // client.
    v.push_back({"vClientSale",
                 "SELECT c.ID, c.UUID, u.OrgID, u.UNAME, o.OrgName, c.ClientName, c.sType, "
                 "c.sLevel, s.GPEOPLE, s.consultType AS SaleType, " +
                     list("s", {"sDate", "sMoney", "IsKP", "sMoney1", "IsZSale", "sMemo"}) +
                     ", s.ID AS SaleID FROM ClientSale s JOIN Client c ON c.ID = s.CID" +
                     std::string(kOwnerJoins),
                 {"ID", "ClientName", "SaleID"}});
    // SHAREID is the sharing user's ID; SUNAME comes through a left join and is null if that user
    // row is missing.
    v.push_back({"vClientShare",
                 "SELECT c.ID, c.UUID, u.OrgID, u.UNAME, o.OrgName, c.ClientName, "
                 "h.UUID AS SHAREID, su.UNAME AS SUNAME FROM ClientShare h "
                 "JOIN Client c ON c.ID = h.CID LEFT JOIN UserInfo su ON su.ID = h.UUID" +
                     std::string(kOwnerJoins),
                 {"ID", "ClientName", "SHAREID"}});
    // A favourite client without contacts still shows, once.
    v.push_back({"vClientFav",
                 contactSelect(", f.SUID", "ClientFav f JOIN Client c ON c.ID = f.CID "
                                           "LEFT JOIN ClientLink l ON l.CID = c.ID"),
                 {"ID", "ClientName", "SUID"}});
    // Left joins keep users whose OrgID, RoleID or SRoleID is 0 or dangling, with null names.
    v.push_back({"vUserInfo",
                 "SELECT " +
                     list("x", {"ID", "ULOGIN", "UNAME", "Sex", "sLevel", "Born", "InDate",
                                "OutDate", "TEL", "Phone", "sMemo", "IsAdmin", "IsSearchAll",
                                "IsSearchOrg", "IsUse", "OrgID", "RoleID", "SRoleID", "WSULOGIN",
                                "WSPASS"}) +
                     ", o.OrgName, r.RoleName, s.SRoleName FROM UserInfo x"
                     " LEFT JOIN xOrg o ON o.ID = x.OrgID LEFT JOIN xRole r ON r.ID = x.RoleID"
                     " LEFT JOIN xSRole s ON s.ID = x.SRoleID",
                 {"ID", "ULOGIN", "UNAME", "IsAdmin", "IsSearchAll", "IsSearchOrg", "IsUse",
                  "OrgID", "RoleID", "SRoleID"}});
    // An inner join on xFunc, which the refusing reference from xRoleFunc keeps intact.
    v.push_back({"vRoleFunc",
                 "SELECT rf.RoleID, rf.FuncID, f.FunName, rf.IsAdd, rf.IsUpd, rf.IsDel "
                 "FROM xRoleFunc rf JOIN xFunc f ON f.ID = rf.FuncID",
                 {"RoleID", "FuncID", "FunName", "IsAdd", "IsUpd", "IsDel"}});
    // Left joins keep log rows of users that no longer exist, with null names.
    v.push_back({"vSmsLog", "SELECT m.ID, m.UUID, u.UNAME, o.OrgName, u.OrgID, m.sTime, "
                            "m.sContent, m.Infos FROM SMsLog m LEFT JOIN UserInfo u ON u.ID = "
                            "m.UUID LEFT JOIN xOrg o ON o.ID = u.OrgID",
                 {"ID"}});
    return v;
}

// Client names and numbers, contact names, numbers, initials and memos, and the
// custom fields: what the client and contact searches look for with LIKE.
std::vector<TrigramIndex> trigramIndexes() {
    // The client index covers ClientName plus the ten custom fields (11 columns). The contact
    // index covers nine contact columns plus the same ten (19).
    TrigramIndex client{"Client", {"ClientName"}};
    TrigramIndex link{"ClientLink",
                      {"SNAME", "Tel", "Fax", "Phone", "HomeTel", "QQ", "Nick", "sMemo", "PY"}};
    for (auto f : kCustomFields) {
        client.columns.push_back(f);
        link.columns.push_back(f);
    }
    // The order matters: searchedColumns reads the client index at [0] and the contact index at
    // [1].
    return {client, link};
}

// The tables and views whose searched columns those indexes serve. Each view's
// ID is the client's: client columns are keyed by Client.ID, contact columns by
// ClientLink.CID. vClientLink's FLD11 shows ClientLink.PY.
std::vector<SearchedColumn> searchedColumns(const std::vector<TrigramIndex> &indexes) {
    // For the indexes as trigramIndexes builds them, this yields 11 x 4 client entries and 3
    // ClientName entries for the other views. It adds 19 ClientLink entries and 9 x 2 contact view
    // entries, 84 in all.
    std::vector<SearchedColumn> out;
    const TrigramIndex &client = indexes[0];
    const TrigramIndex &link = indexes[1];
    for (auto c : client.columns) {
        out.push_back({"Client", c, "Client", c, "ID"});
        // The contact and favourite views show the client's columns, so their client-side columns
        // map to Client on Client.ID.
        out.push_back({"vClient", c, "Client", c, "ID"});
        out.push_back({"vClientLink", c, "Client", c, "ID"});
        out.push_back({"vClientFav", c, "Client", c, "ID"});
    }
    for (auto view : {"vClientRec", "vClientSale", "vClientShare"})
        out.push_back({view, "ClientName", "Client", "ClientName", "ID"});
    for (auto c : link.columns) {
        out.push_back({"ClientLink", c, "ClientLink", c, "ID"});
        // rfind at position 0 is a prefix test. The contact's FLD1 to FLD10 are indexed on
        // ClientLink itself but not mapped into the views, whose FLDn columns belong to the
        // client.
        if (c.rfind("FLD", 0) == 0) // the views show the client's custom fields
            continue;
        // PY appears in the views as FLD11. Contact rows are matched on CID, which is the client
        // ID the views carry as ID.
        auto shown = c == "PY" ? std::string_view("FLD11") : c;
        out.push_back({"vClientLink", shown, "ClientLink", c, "CID"});
        out.push_back({"vClientFav", shown, "ClientLink", c, "CID"});
    }
    return out;
}

} // namespace

// For example, trigramTable("Client") gives "Client_trigram".
std::string trigramTable(std::string_view table) { return std::string(table) + "_trigram"; }

// A linear search by name. The pointer refers into this Model's tables and is null when no table
// matches.
const Table *Model::table(std::string_view wanted) const {
    for (const auto &t : tables)
        if (t.name == wanted)
            return &t;
    return nullptr;
}

Model crmModel() {
    Model m;
    m.tables = tables();
    m.views = views();
    // Each guard refuses deleting a user, department, role or SRole while a referrer row holds its
    // ID. These columns use 0 for none and so carry no foreign key.
    m.guards = {{"UserInfo", "Client", "UUID"},
                {"xOrg", "UserInfo", "OrgID"},
                {"xRole", "UserInfo", "RoleID"},
                {"xSRole", "UserInfo", "SRoleID"}};
    // Contact initials are derived from SNAME through xPinyin, for up to 8 characters.
    m.initials = {{"ClientLink", "SNAME", "PY", "xPinyin", 8}};
    m.trigram = trigramIndexes();
    // Must follow the assignment of m.trigram, because the searched columns are derived from those
    // indexes and read them by position.
    m.searched = searchedColumns(m.trigram);
    // Two sources times three date columns give six entries, each resolved on Client.ID.
    for (auto source : {"Client", "vClient"})
        for (auto c : {"INDATE", "LDATE", "NextDate"})
            m.dated.push_back({source, c, "Client", c, "ID"});
    return m;
}

} // namespace qm::schema

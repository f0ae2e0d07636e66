#include "LinkIndex.h"

#include "LinkIndexPg.h"
#include "ServerConfig.h"

#include "PageText.h"
#include "Url.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace vantora {

namespace {

constexpr std::size_t MaxLinksPerPage = 2000;
constexpr std::size_t MaxTargetBytes = 2048; // longer link targets are not kept
constexpr int BusyTimeoutMs = 15000;

std::string WithoutWww(std::string host) {
    if (host.rfind("www.", 0) == 0 && host.size() > 4)
        host.erase(0, 4);
    return host;
}

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

bool Fail(sqlite3* db, const std::string& what, std::string* error) {
    if (error)
        *error = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    return false;
}

bool HasColumn(sqlite3* db, const char* table, const char* column) {
    sqlite3_stmt* raw = nullptr;
    const std::string sql = std::string("PRAGMA table_info(") + table + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return false;
    const Statement info(raw);
    while (sqlite3_step(info.get()) == SQLITE_ROW)
        if (const auto* name = sqlite3_column_text(info.get(), 1);
            name && std::string(reinterpret_cast<const char*>(name)) == column)
            return true;
    return false;
}

// Files written before rows kept their source site get the column, filled
// from the sources on record.
bool AddSourceSites(sqlite3* db) {
    if (HasColumn(db, "links", "source_site"))
        return true;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    if (HasColumn(db, "links", "source_site")) // another process was first
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    bool ok = sqlite3_exec(db, "ALTER TABLE links ADD COLUMN source_site TEXT NOT NULL DEFAULT ''",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    std::vector<std::string> sources;
    if (ok) {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db, "SELECT DISTINCT source FROM links", -1, &raw, nullptr);
        const Statement all(raw);
        while (all && sqlite3_step(all.get()) == SQLITE_ROW)
            sources.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(all.get(), 0)));
    }
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, "UPDATE links SET source_site = ?1 WHERE source = ?2", -1, &raw,
                       nullptr);
    const Statement update(raw);
    for (const auto& source : sources) {
        if (!ok || !update)
            break;
        sqlite3_reset(update.get());
        const std::string site = SiteKey(source);
        sqlite3_bind_text(update.get(), 1, site.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update.get(), 2, source.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(update.get()) == SQLITE_DONE;
    }
    if (!ok) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Opens the file, creating it and its folder on first use.
Db Open(const std::string& path, const LinkIndexLimits& limits, std::string* error) {
    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        Fail(db.get(), "the link index " + path + " cannot be opened", error);
        return nullptr;
    }
    sqlite3_busy_timeout(db.get(), BusyTimeoutMs);
    // WAL lets readers go on while one process writes; the setting stays in
    // the file, so a busy answer here (another process holds it) is harmless.
    sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db.get(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    const char* schema = "CREATE TABLE IF NOT EXISTS links ("
                         " source TEXT NOT NULL,"
                         " target_key TEXT NOT NULL,"
                         " target TEXT NOT NULL,"
                         " anchor TEXT NOT NULL,"
                         " nofollow INTEGER NOT NULL,"
                         " seen TEXT NOT NULL,"
                         " source_site TEXT NOT NULL DEFAULT '',"
                         " PRIMARY KEY (source, target_key)) WITHOUT ROWID;"
                         "CREATE INDEX IF NOT EXISTS links_by_target ON links (target_key);";
    if (sqlite3_exec(db.get(), schema, nullptr, nullptr, nullptr) != SQLITE_OK ||
        !AddSourceSites(db.get()) ||
        sqlite3_exec(db.get(),
                     "CREATE INDEX IF NOT EXISTS links_by_site ON links (source_site, seen);"
                     "CREATE INDEX IF NOT EXISTS links_by_seen ON links (seen);",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(db.get(), "the link index " + path + " cannot be set up", error);
        return nullptr;
    }
    // The file never grows past its limit: a write that would is refused
    // (SQLITE_FULL), and the oldest rows make room.
    sqlite3_stmt* sizeRaw = nullptr;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA page_size", -1, &sizeRaw, nullptr) == SQLITE_OK) {
        const Statement size(sizeRaw);
        if (sqlite3_step(size.get()) == SQLITE_ROW && sqlite3_column_int64(size.get(), 0) > 0) {
            const long long pages = limits.MaxBytes / sqlite3_column_int64(size.get(), 0);
            sqlite3_exec(
                db.get(),
                ("PRAGMA max_page_count = " + std::to_string(std::max(pages, 16ll))).c_str(),
                nullptr, nullptr, nullptr);
        }
    }
    return db;
}

long long CountOf(sqlite3* db, const char* sql, std::string_view text = {}) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return -1;
    const Statement query(raw);
    if (!text.empty())
        sqlite3_bind_text(query.get(), 1, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    return sqlite3_step(query.get()) == SQLITE_ROW ? sqlite3_column_int64(query.get(), 0) : -1;
}

// Removes the oldest rows, of one site or of all, down to keep rows.
bool Trim(sqlite3* db, const std::string* site, long long keep) {
    const long long now =
        site ? CountOf(db, "SELECT COUNT(*) FROM links WHERE source_site = ?1", *site)
             : CountOf(db, "SELECT COUNT(*) FROM links");
    if (now < 0)
        return false;
    if (now <= keep)
        return true;
    sqlite3_stmt* raw = nullptr;
    const char* sql =
        site ? "DELETE FROM links WHERE (source, target_key) IN (SELECT source, target_key FROM "
               "links WHERE source_site = ?1 ORDER BY seen LIMIT ?2)"
             : "DELETE FROM links WHERE (source, target_key) IN (SELECT source, target_key FROM "
               "links ORDER BY seen LIMIT ?2)";
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return false;
    const Statement remove(raw);
    if (site)
        sqlite3_bind_text(remove.get(), 1, site->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(remove.get(), 2, now - keep);
    return sqlite3_step(remove.get()) == SQLITE_DONE;
}

bool NoiseParameter(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("utm_", 0) == 0)
        return true;
    static const std::set<std::string, std::less<>> Names = {
        "gclid",   "gclsrc",    "dclid",  "fbclid",    "msclkid",    "yclid",  "twclid",
        "igshid",  "mc_cid",    "mc_eid", "_ga",       "_gl",        "_hsenc", "_hsmi",
        "mkt_tok", "sessionid", "sid",    "phpsessid", "jsessionid", "cfid",   "cftoken"};
    return Names.count(lower) > 0;
}

Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return Statement(raw);
}

void Bind(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

} // namespace

namespace linkrows {

std::string StampDaysAgo(int days) {
    char stamp[32];
    const std::time_t then = std::time(nullptr) - std::time_t(days) * 86400;
    std::tm tm{};
    gmtime_r(&then, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return stamp;
}

std::vector<Row> RowsOf(const std::string& sourceSite, const std::vector<SeenLink>& links) {
    std::vector<Row> rows;
    std::set<std::string> keys;
    for (const SeenLink& link : links) {
        if (keys.size() >= MaxLinksPerPage)
            break;
        if (link.Target.size() > MaxTargetBytes)
            continue;
        std::string key = PageKey(link.Target);
        if (key.empty() || SiteKey(link.Target) == sourceSite || !keys.insert(key).second)
            continue;
        rows.push_back({std::move(key), RepairUtf8(link.Target),
                        RepairUtf8(CutCodePoints(link.Anchor, 300)), link.NoFollow});
    }
    return rows;
}

std::string RedactedAddress(const std::string& address) {
    // postgresql://user:password@host/db: the password sits between the
    // first ':' after the scheme and the last '@' of the authority.
    const std::size_t start = address.find("://");
    if (start == std::string::npos)
        return address;
    const std::size_t authorityEnd = address.find_first_of("/?", start + 3);
    const std::size_t at =
        address.rfind('@', authorityEnd == std::string::npos ? address.npos : authorityEnd);
    std::string shown = address;
    if (at != std::string::npos && at > start) {
        const std::size_t colon = address.find(':', start + 3);
        if (colon != std::string::npos && colon < at)
            shown = address.substr(0, colon + 1) + "***" + address.substr(at);
    }
    // A password given as a parameter (?password=...) goes too.
    for (const char* name : {"password=", "passfile="}) {
        const std::size_t p = shown.find(name);
        if (p != std::string::npos && p > 0 && (shown[p - 1] == '?' || shown[p - 1] == '&')) {
            const std::size_t end = shown.find('&', p);
            shown = shown.substr(0, p + std::string(name).size()) + "***" +
                    (end == std::string::npos ? "" : shown.substr(end));
        }
    }
    return shown;
}

} // namespace linkrows

using linkrows::StampDaysAgo;

LinkIndex::LinkIndex(std::string path, LinkIndexLimits limits)
    : File(std::move(path)), Limits(limits) {
    Database = IsDatabaseAddress(File);
    Shown = Database ? linkrows::RedactedAddress(File) : File;
}

bool LinkIndex::Check(std::string* error) const {
    if (Database)
        return linkrows::PgCheck(File, error);
    Db db = Open(File, Limits, error);
    if (!db)
        return false;
    const Statement query = Prepare(db.get(), "SELECT 1 FROM links LIMIT 1");
    const int rc = query ? sqlite3_step(query.get()) : SQLITE_ERROR;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return Fail(db.get(), "the link index " + File + " cannot be read", error);
    return true;
}

std::string PageKey(std::string_view url) {
    const auto parsed = ParseUrl(url);
    if (!parsed)
        return {};
    std::string key = WithoutWww(parsed->Host);
    if (!parsed->Port.empty())
        key += ":" + parsed->Port;
    std::string path = parsed->Path;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    key += path;
    if (parsed->HasQuery && !parsed->Query.empty())
        key += "?" + parsed->Query;
    return key;
}

std::string SourceKey(std::string_view url) {
    auto parsed = ParseUrl(url);
    if (!parsed)
        return {};
    if (parsed->HasQuery) {
        std::vector<std::string> kept;
        std::size_t start = 0;
        const std::string& query = parsed->Query;
        while (start <= query.size()) {
            std::size_t amp = query.find('&', start);
            if (amp == std::string::npos)
                amp = query.size();
            const std::string part = query.substr(start, amp - start);
            if (!part.empty() && !NoiseParameter(part.substr(0, part.find('='))))
                kept.push_back(part);
            start = amp + 1;
        }
        std::sort(kept.begin(), kept.end());
        parsed->Query.clear();
        for (const auto& part : kept)
            parsed->Query += (parsed->Query.empty() ? "" : "&") + part;
        parsed->HasQuery = !kept.empty();
    }
    return parsed->ToString();
}

std::string UtcStamp() {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return stamp;
}

std::string SiteKey(std::string_view url) {
    const auto parsed = ParseUrl(url);
    if (!parsed)
        return {};
    return WithoutWww(parsed->Host) + (parsed->Port.empty() ? "" : ":" + parsed->Port);
}

std::vector<SeenLink> ResolvedLinks(std::string_view pageUrl, const PageModel& page) {
    std::vector<SeenLink> out;
    auto base = ParseUrl(pageUrl);
    if (!base)
        return out;
    if (page.HasBase && !page.BaseHref.empty())
        if (auto resolved = ResolveUrl(*base, page.BaseHref))
            base = std::move(resolved);
    for (const PageLink& link : page.Links) {
        const auto target = ResolveUrl(*base, link.Href);
        if (!target)
            continue;
        SeenLink seen;
        seen.Target = target->ToString();
        seen.Anchor = CollapseSpace(link.Text);
        if (seen.Anchor.empty())
            seen.Anchor = CollapseSpace(link.AriaLabel);
        if (seen.Anchor.empty() && link.HasImage)
            seen.Anchor = "(image)";
        seen.NoFollow = link.NoFollow;
        out.push_back(std::move(seen));
    }
    return out;
}

bool LinkIndex::RecordPage(std::string_view sourceUrl, const std::vector<SeenLink>& links,
                           std::string* error) const {
    const std::string source = SourceKey(sourceUrl);
    if (source.empty())
        return true;
    const std::string sourceSite = SiteKey(source);
    const std::vector<linkrows::Row> rows = linkrows::RowsOf(sourceSite, links);
    if (Database)
        return linkrows::PgRecordPage(File, Limits, source, sourceSite, rows, error);
    Db db = Open(File, Limits, error);
    if (!db)
        return false;
    const std::string seen = UtcStamp();
    const std::string expired = StampDaysAgo(Limits.ExpiryDays);
    // One attempt, and when the file is at its size limit a second after
    // the oldest quarter of the rows made room.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // IMMEDIATE takes the write lock at once, so two writers wait on the
        // busy time-out instead of failing half way.
        if (sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return Fail(db.get(), "the link index " + File + " is busy", error);
        const Statement expire = Prepare(db.get(), "DELETE FROM links WHERE seen < ?1");
        const Statement remove = Prepare(db.get(), "DELETE FROM links WHERE source = ?1");
        const Statement insert =
            Prepare(db.get(), "INSERT OR REPLACE INTO links (source, target_key, target, anchor, "
                              "nofollow, seen, source_site) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        if (!expire || !remove || !insert) {
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            return Fail(db.get(), "the link index " + File + " cannot be written", error);
        }
        Bind(expire.get(), 1, expired);
        Bind(remove.get(), 1, source);
        bool ok =
            sqlite3_step(expire.get()) == SQLITE_DONE && sqlite3_step(remove.get()) == SQLITE_DONE;
        for (const linkrows::Row& row : rows) {
            if (!ok)
                break;
            sqlite3_reset(insert.get());
            Bind(insert.get(), 1, source);
            Bind(insert.get(), 2, row.Key);
            Bind(insert.get(), 3, row.Target);
            Bind(insert.get(), 4, row.Anchor);
            sqlite3_bind_int(insert.get(), 5, row.NoFollow ? 1 : 0);
            Bind(insert.get(), 6, seen);
            Bind(insert.get(), 7, sourceSite);
            ok = sqlite3_step(insert.get()) == SQLITE_DONE;
        }
        ok = ok && Trim(db.get(), &sourceSite, static_cast<long long>(Limits.MaxPerSite)) &&
             Trim(db.get(), nullptr, static_cast<long long>(Limits.MaxTotal));
        const bool full = !ok && sqlite3_extended_errcode(db.get()) == SQLITE_FULL;
        if (ok && sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        if (!full || attempt > 0) {
            Fail(db.get(), "the link index " + File + " cannot be written", error);
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        const long long rows = CountOf(db.get(), "SELECT COUNT(*) FROM links");
        if (rows <= 0 || !Trim(db.get(), nullptr, rows - rows / 4 - 1))
            return Fail(db.get(), "the link index " + File + " is full", error);
    }
    return Fail(db.get(), "the link index " + File + " is full", error);
}

LinkIndexSize LinkIndex::Size(std::string* error) const {
    if (Database)
        return linkrows::PgSize(File, error);
    LinkIndexSize size;
    Db db = Open(File, Limits, error);
    if (!db)
        return size;
    size.Links = std::max(0ll, CountOf(db.get(), "SELECT COUNT(*) FROM links"));
    size.Sites = std::max(0ll, CountOf(db.get(), "SELECT COUNT(DISTINCT source_site) FROM links"));
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(File, ec);
    size.Bytes = ec ? 0 : static_cast<long long>(bytes);
    return size;
}

std::vector<std::string> LinkIndex::PagesLinkingTo(std::string_view targetUrl, std::size_t limit,
                                                   std::string* error) const {
    std::vector<std::string> out;
    const std::string key = PageKey(targetUrl);
    if (key.empty())
        return out;
    if (Database)
        return linkrows::PgPagesLinkingTo(File, key, limit, error);
    Db db = Open(File, Limits, error);
    if (!db)
        return out;
    const Statement query = Prepare(
        db.get(), "SELECT source FROM links WHERE target_key = ?1 ORDER BY seen DESC LIMIT ?2");
    if (!query) {
        Fail(db.get(), "the link index " + File + " cannot be read", error);
        return out;
    }
    Bind(query.get(), 1, key);
    sqlite3_bind_int64(query.get(), 2, static_cast<sqlite3_int64>(limit));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(query.get())) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0)));
    if (rc != SQLITE_DONE)
        Fail(db.get(), "the link index " + File + " cannot be read", error);
    return out;
}

long long LinkIndex::LinkCount(std::string* error) const {
    if (Database) {
        std::string why;
        const LinkIndexSize size = linkrows::PgSize(File, &why);
        if (!why.empty()) {
            if (error)
                *error = why;
            return -1;
        }
        return size.Links;
    }
    Db db = Open(File, Limits, error);
    if (!db)
        return -1;
    const Statement query = Prepare(db.get(), "SELECT COUNT(*) FROM links");
    if (!query || sqlite3_step(query.get()) != SQLITE_ROW) {
        Fail(db.get(), "the link index " + File + " cannot be read", error);
        return -1;
    }
    return sqlite3_column_int64(query.get(), 0);
}

} // namespace vantora

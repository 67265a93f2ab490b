// The SQL functions are kept small and declared IMMUTABLE where they are, so
// that PostgreSQL inlines the SQL ones into the calling statement (no call
// per row) and can fold them over constants. Functions that must raise an
// error are PL/pgSQL: a plain SQL function can't, and a raising call folded
// over a constant would fail statements whose branch never runs.
// Error texts repeat SQL Server's, as the SQLite functions do.

#include "postgres_support.h"

namespace qm::tsql {

namespace {

const char *const kStatements[] = {
    // Text to int: a whole number or empty (0); '12.5' and 'abc' are errors.
    R"sql(CREATE OR REPLACE FUNCTION tsql_int(v text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE t text := btrim(v, E' \t');
BEGIN
    IF t IS NULL THEN RETURN NULL; END IF;
    IF t = '' THEN RETURN 0; END IF;
    IF t ~ '^[+-]?[0-9]{1,18}$' THEN RETURN t::bigint; END IF;
    RAISE EXCEPTION 'Conversion failed when converting the value ''%'' to data type int.',
        left(t, 40) USING ERRCODE = '22018';
END $$)sql",

    R"sql(CREATE OR REPLACE FUNCTION tsql_bit(v text) RETURNS integer
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE t text := btrim(v, E' \t');
BEGIN
    IF t IS NULL THEN RETURN NULL; END IF;
    IF t = '' OR lower(t) = 'false' THEN RETURN 0; END IF;
    IF lower(t) = 'true' THEN RETURN 1; END IF;
    IF t ~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$' THEN
        RETURN CASE WHEN t::numeric <> 0 THEN 1 ELSE 0 END;
    END IF;
    RAISE EXCEPTION 'Conversion failed when converting the value ''%'' to data type bit.',
        left(t, 40) USING ERRCODE = '22018';
END $$)sql",

    R"sql(CREATE OR REPLACE FUNCTION tsql_num(v text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE t text := btrim(v, E' \t');
BEGIN
    IF t IS NULL THEN RETURN NULL; END IF;
    IF t = '' THEN RETURN 0; END IF;
    IF t ~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$' THEN RETURN t::numeric; END IF;
    RAISE EXCEPTION 'Conversion failed when converting the value ''%'' to data type money.',
        left(t, 40) USING ERRCODE = '22018';
END $$)sql",

    // 'yyyy-MM-dd', 'yyyy/MM/dd' or 'yyyyMMdd', optionally followed by ' ' or
    // 'T' and 'hh:mm[:ss[.fff]]'; fractions are dropped; '' is 1900-01-01.
    R"sql(CREATE OR REPLACE FUNCTION tsql_datetime(v text) RETURNS timestamp(0)
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    t text := btrim(v, ' ');
    m text[];
BEGIN
    IF t IS NULL THEN RETURN NULL; END IF;
    IF t = '' THEN RETURN timestamp '1900-01-01'; END IF;
    m := regexp_match(t, '^([0-9]{4})([0-9]{2})([0-9]{2})(?:[ T]([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:\.[0-9]*)?)?)?$');
    IF m IS NULL THEN
        m := regexp_match(t, '^([0-9]{4})([-/])([0-9]{1,2})\2([0-9]{1,2})(?:[ T]([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:\.[0-9]*)?)?)?$');
        IF m IS NOT NULL THEN
            m := ARRAY[m[1], m[3], m[4], m[5], m[6], m[7]];
        END IF;
    END IF;
    IF m IS NOT NULL AND m[1]::int >= 1 AND m[2]::int BETWEEN 1 AND 12 AND m[3]::int >= 1
        AND m[3]::int <= extract(day from make_date(m[1]::int, m[2]::int, 1)
                                           + interval '1 month' - interval '1 day')
        AND coalesce(m[4]::int, 0) < 24 AND coalesce(m[5]::int, 0) < 60
        AND coalesce(m[6]::int, 0) < 60 THEN
        RETURN make_timestamp(m[1]::int, m[2]::int, m[3]::int, coalesce(m[4]::int, 0),
                              coalesce(m[5]::int, 0), coalesce(m[6]::int, 0));
    END IF;
    RAISE EXCEPTION 'Conversion failed when converting the value ''%'' to data type datetime.',
        left(t, 40) USING ERRCODE = '22007';
END $$)sql",

    R"sql(CREATE OR REPLACE FUNCTION tsql_date(v text) RETURNS date
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT tsql_datetime(v)::date $$)sql",

    // The local clock to the second, the same all through one statement.
    R"sql(CREATE OR REPLACE FUNCTION tsql_getdate() RETURNS timestamp(0)
LANGUAGE sql STABLE PARALLEL SAFE AS $$
    SELECT date_trunc('second', statement_timestamp())::timestamp(0) $$)sql",

    // Boundaries crossed, not time elapsed; weeks start on Sunday
    // (1899-12-31 was one) whatever the settings.
    R"sql(CREATE OR REPLACE FUNCTION tsql_datediff(part text, a timestamp, b timestamp)
RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT (CASE part
    WHEN 'DAY' THEN (b::date - a::date)::bigint
    WHEN 'WEEK' THEN ((b::date - date '1899-12-31') + 7000000) / 7
                   - ((a::date - date '1899-12-31') + 7000000) / 7
    WHEN 'MONTH' THEN ((extract(year from b) - extract(year from a)) * 12
                       + extract(month from b) - extract(month from a))::bigint
    WHEN 'YEAR' THEN (extract(year from b) - extract(year from a))::bigint
    WHEN 'HOUR' THEN (b::date - a::date)::bigint * 24
                     + extract(hour from b)::bigint - extract(hour from a)::bigint
    WHEN 'MINUTE' THEN (extract(epoch from date_trunc('minute', b) - date_trunc('minute', a)) / 60)::bigint
    WHEN 'SECOND' THEN extract(epoch from date_trunc('second', b) - date_trunc('second', a))::bigint
END)::integer $$)sql",

    // The first day of the DAY, WEEK (from Sunday) or MONTH of t, moved by n
    // of them: the bounds of DATEDIFF(part, x, now) = 0 as a range.
    R"sql(CREATE OR REPLACE FUNCTION tsql_datestart(part text, t timestamp, n integer)
RETURNS date LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT CASE part
    WHEN 'DAY' THEN t::date + n
    WHEN 'WEEK' THEN t::date - extract(dow from t)::integer + 7 * n
    WHEN 'MONTH' THEN (date_trunc('month', t) + make_interval(months => n))::date
END $$)sql",

    // Months and years clamp to the end of the month, as SQL Server does.
    R"sql(CREATE OR REPLACE FUNCTION tsql_dateadd(part text, n bigint, d timestamp)
RETURNS timestamp(0) LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT CASE part
    WHEN 'DAY' THEN d + make_interval(days => n::int)
    WHEN 'WEEK' THEN d + make_interval(weeks => n::int)
    WHEN 'MONTH' THEN d + make_interval(months => n::int)
    WHEN 'YEAR' THEN d + make_interval(years => n::int)
    WHEN 'HOUR' THEN d + make_interval(hours => n::int)
    WHEN 'MINUTE' THEN d + make_interval(mins => n::int)
    WHEN 'SECOND' THEN d + make_interval(secs => n)
END $$)sql",

    // 1-based position without regard to case, 0 when absent.
    R"sql(CREATE OR REPLACE FUNCTION tsql_charindex(n text, h text) RETURNS integer
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT CASE WHEN n = '' THEN 0 ELSE strpos(lower(h), lower(n)) END $$)sql",

    R"sql(CREATE OR REPLACE FUNCTION tsql_charindex(n text, h text, s bigint) RETURNS integer
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT CASE WHEN h IS NULL OR s IS NULL THEN NULL WHEN n = '' THEN 0
    ELSE coalesce(nullif(strpos(lower(substr(h, greatest(s, 1)::int)), lower(n)), 0)
                  + greatest(s, 1)::int - 1, 0) END $$)sql",

    // One character inside a bracket expression: the ones with a meaning
    // there are escaped (a backslash before a letter would be a class escape).
    R"sql(CREATE OR REPLACE FUNCTION tsql_like_set_char(c text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT CASE WHEN c IN (']', '[', '\', '^', '-') THEN '\' || c ELSE c END $$)sql",

    // SQL Server's LIKE pattern with [set], [a-z] and [^set] as an anchored
    // regular expression; an unclosed '[' matches nothing.
    R"sql(CREATE OR REPLACE FUNCTION tsql_like_regex(p text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    out text := '^';
    i int := 1;
    j int;
    c text;
    n int := length(p);
    first boolean;
BEGIN
    IF p IS NULL THEN RETURN NULL; END IF;
    WHILE i <= n LOOP
        c := substr(p, i, 1);
        IF c = '%' THEN
            out := out || '.*';
        ELSIF c = '_' THEN
            out := out || '.';
        ELSIF c = '[' THEN
            j := i + 1;
            out := out || '[';
            IF j <= n AND substr(p, j, 1) = '^' THEN
                out := out || '^';
                j := j + 1;
            END IF;
            first := true;
            LOOP
                IF j > n THEN RETURN '^(?!)'; END IF;
                c := substr(p, j, 1);
                EXIT WHEN c = ']' AND NOT first;
                first := false;
                IF j + 2 <= n AND substr(p, j + 1, 1) = '-' AND substr(p, j + 2, 1) <> ']' THEN
                    out := out || tsql_like_set_char(c) || '-' || tsql_like_set_char(substr(p, j + 2, 1));
                    j := j + 3;
                ELSE
                    out := out || tsql_like_set_char(c);
                    j := j + 1;
                END IF;
            END LOOP;
            out := out || ']';
            i := j;
        ELSIF c ~ '[\\.^$|?*+()\[\]{}]' THEN
            out := out || '\' || c;
        ELSE
            out := out || c;
        END IF;
        i := i + 1;
    END LOOP;
    RETURN out || '$';
END $$)sql",

    // Patterns without '[' (nearly all) stay a plain ILIKE without escapes,
    // which PostgreSQL runs without a call per row.
    R"sql(CREATE OR REPLACE FUNCTION tsql_like(v text, p text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT CASE WHEN strpos(p, '[') = 0 THEN v ILIKE p ESCAPE '' ELSE v ~* tsql_like_regex(p) END $$)sql",

    // CAST(x AS [n]varchar(n)) once x is text: an int that does not fit
    // gives '*' (an error for nvarchar), money that does not fit is an
    // error, text is cut to n characters (nvarchar) or to what fits in n GBK
    // bytes (varchar: ASCII one byte, everything else two).
    R"sql(CREATE OR REPLACE FUNCTION tsql_varchar(t text, n int, kind text, isUnicode boolean)
RETURNS text LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    size int;
    used int := 0;
    cut int := 0;
    w int;
BEGIN
    IF t IS NULL THEN RETURN NULL; END IF;
    IF n < 0 THEN RETURN t; END IF;
    size := CASE WHEN isUnicode THEN length(t)
                 ELSE length(t) + length(regexp_replace(t, '[\x01-\x7f]', '', 'g')) END;
    IF size <= n THEN RETURN t; END IF;
    IF kind IN ('int', 'bit', 'float') THEN
        IF isUnicode THEN
            RAISE EXCEPTION 'Arithmetic overflow error converting expression to data type nvarchar.'
                USING ERRCODE = '22003';
        END IF;
        RETURN '*';
    END IF;
    IF kind = 'money' THEN
        RAISE EXCEPTION 'Arithmetic overflow error converting expression to data type varchar.'
            USING ERRCODE = '22003';
    END IF;
    IF isUnicode THEN RETURN left(t, n); END IF;
    WHILE cut < length(t) LOOP
        w := CASE WHEN ascii(substr(t, cut + 1, 1)) < 128 THEN 1 ELSE 2 END;
        EXIT WHEN used + w > n;
        used := used + w;
        cut := cut + 1;
    END LOOP;
    RETURN left(t, cut);
END $$)sql",

    // An int cast to varchar(n): inlined, since the transfer statement runs
    // it for every client.
    R"sql(CREATE OR REPLACE FUNCTION tsql_varchar_int(v bigint, n int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT CASE WHEN length(v::text) <= n THEN v::text ELSE '*' END $$)sql",

    // HashBytes over an nvarchar hashes its UTF-16LE bytes; PostgreSQL has
    // no such encoding, so the bytes are put together here.
    R"sql(CREATE OR REPLACE FUNCTION tsql_md5_utf16(x text) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    bytes bytea := '';
    cp int;
    u int;
BEGIN
    IF x IS NULL THEN RETURN NULL; END IF;
    FOR i IN 1..length(x) LOOP
        cp := ascii(substr(x, i, 1));
        FOREACH u IN ARRAY CASE WHEN cp >= 65536
                THEN ARRAY[55296 + ((cp - 65536) >> 10), 56320 + ((cp - 65536) & 1023)]
                ELSE ARRAY[cp] END LOOP
            bytes := bytes || decode(lpad(to_hex(u & 255), 2, '0') || lpad(to_hex(u >> 8), 2, '0'), 'hex');
        END LOOP;
    END LOOP;
    RETURN decode(md5(bytes), 'hex');
END $$)sql",

    // The sort key of SQL Server's Chinese text order, the same order as the
    // SQLite collation tsql_chinese: trailing blanks dropped, ASCII letters
    // folded, then the GB18030 bytes (GBK order: pinyin for GB2312 level 1).
    // STABLE as convert_to is, so that it is inlined into the ORDER BY.
    R"sql(CREATE OR REPLACE FUNCTION tsql_sortkey(t text) RETURNS bytea
LANGUAGE sql STABLE PARALLEL SAFE AS $$
SELECT convert_to(translate(rtrim(t, ' '), 'ABCDEFGHIJKLMNOPQRSTUVWXYZ',
                            'abcdefghijklmnopqrstuvwxyz'), 'GB18030') $$)sql",

    R"sql(CREATE OR REPLACE FUNCTION tsql_md5_bytes(x bytea) RETURNS bytea
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT decode(md5(x), 'hex') $$)sql",
};

} // namespace

const std::vector<std::string> &postgresSupportStatements() {
    static const std::vector<std::string> statements(std::begin(kStatements), std::end(kStatements));
    return statements;
}

} // namespace qm::tsql

CREATE TABLE info (i_type TEXT, i_version REAL);
INSERT INTO info VALUES ('PROFILE_RESULTSET', 2.0);
CREATE TABLE dsn (dsn_id, job_id, dsn_name, dsn_conn);
INSERT INTO dsn VALUES (4, 41, 'source', 'DSN=x');

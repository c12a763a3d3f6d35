CREATE TABLE info (i_type TEXT, i_version REAL);
INSERT INTO info VALUES ('PROFILE_RESULTSET', NULL);
CREATE TABLE job (job_id, job_date, job_desc);
INSERT INTO job VALUES (1, 1.0, 'a');
CREATE TABLE frqdist-1 (fr_value);
CREATE TABLE "frqdist;x" (fr_value, fr_count);

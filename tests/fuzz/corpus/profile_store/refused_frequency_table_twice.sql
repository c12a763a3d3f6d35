CREATE TABLE info (i_type TEXT, i_version REAL);
INSERT INTO info VALUES ('PROFILE_RESULTSET', 1.8);
CREATE TABLE job (job_id, job_date, job_desc);
INSERT INTO job VALUES (1, 1.0, 'a');
CREATE TABLE frqdist (fld_id, fr_value, fr_count);
INSERT INTO frqdist VALUES (5, 'a', 1);
INSERT INTO frqdist VALUES ('5', 'b', 2);

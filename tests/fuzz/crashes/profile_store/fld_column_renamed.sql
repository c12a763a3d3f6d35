CREATE TABLE info (i_type TEXT, i_version REAL);
INSERT INTO info VALUES ('PROFILE_RESULTSET', 2.0);
CREATE TABLE fld (dsn_id, tbl_id, fld_id, fld_type, fld_name, met_0, met_1, met_2, met_3, met_4, met_5, met_6, met_7, met_8, met_9, met_10, met_11, met_12, met_13, met_14, met_15, met_16, met_17, met_18, met_19, met_20, met_21, met_22, met_23);
INSERT INTO fld (fld_id, fld_name) VALUES (9, 'f');
INSERT INTO fld (fld_id, fld_name) VALUES (10, 'g');
ALTER TABLE fld RENAME COLUMN met_7 TO met_x;

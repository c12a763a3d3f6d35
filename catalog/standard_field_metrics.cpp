#include "catalog/standard_field_metrics.h"

// clang-format off
const ProfileMetricDef standardFieldMetrics[kStandardFieldMetricCount] = {
    {"Count",                 "Total record count",                                        "COUNT",        20},
    {"Unique Count",          "Count of unique values",                                    "UNIQUECOUNT",  20},
    {"Null Count",            "Count of null values",                                      "NULLCOUNT",    20},
    {"Non-null Count",        "Count of non-null values",                                  "NONNULLCOUNT", 20},
    {"Blank Count",           "Count of blank values (excluding nulls)",                   "BLANKCOUNT",   20},
    {"Pattern Count",         "Count of unique patterns",                                  "PATCOUNT",     20},
    {"Minimum Value",         "Minimum data value in the field",                           "MINVAL",       0},
    {"Maximum Value",         "Maximum data value in the field",                           "MAXVAL",       0},
    {"Minimum Length",        "Minimum data length in the field",                          "MINLENGTH",    20},
    {"Maximum Length",        "Maximum data length in the field",                          "MAXLENGTH",    20},
    {"Mean",                  "Mean of data values",                                       "MEAN",         32},
    {"Median",                "Median of data values",                                     "MEDIAN",       32},
    {"Mode",                  "Mode of data values",                                       "MODE",         0},
    {"Standard Deviation",    "Standard deviation of data values",                         "STDEV",        32},
    {"Standard Error",        "Standard error of data values",                             "STDERR",       32},
    {"Data Type",             "Defined data type of the field",                            "TYPE",         30},
    {"Data Length",           "Defined data length of the field",                          "LENGTH",       20},
    {"Ordinal Position",      "Position of the field in the table",                        "ORDINAL",      20},
    {"Primary Key Candidate", "Flag indicating if the field can be used as a primary key", "PKCAND",       7},
    {"Nullable",              "Flag indicating if the field can contain null values",      "NULLABLE",     7},
    {"Decimal Places",        "Precision of data values in the field",                     "PRECISION",    20},
    {"Actual Type",           "Calculated data type of the field",                         "ACTTYPE",      30},
    {"Uniqueness",            "Percentage of unique values",                               "UNIQUEPCT",    32},
    {"Percent Null",          "Percentage of null values",                                 "NULLPCT",      32},
};
// clang-format on

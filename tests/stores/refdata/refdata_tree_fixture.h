#ifndef ZORVANEX_TESTS_STORES_REFDATA_REFDATA_TREE_FIXTURE_H_
#define ZORVANEX_TESTS_STORES_REFDATA_REFDATA_TREE_FIXTURE_H_

// One domain's item tree, built through the store's own inserts, that the item, domain-link and
// note suites read through their views:
//
//   accounts ann (created first) and bob; languages English, German, French;
//   user attributes colour and weight, the non-user attribute code;
//   domain Colours (default language German) with the versions numbered 2 (inserted first) and 1,
//   its languages EN, DE, FR (EN and DE enabled in version 2, EN in version 1) and its attributes
//   colour (in 2 as default, in 1), weight (in 2) and code (in 2), with the domain values red (EN)
//   and rot (DE); domain Sizes (no default language) with version 1, its languages EN and FR (EN
//   enabled) and its attributes colour and code;
//   items R, A, B, C, D; in version 2 the root R with the children A, B and C; in version 1 the
//   root R with the child A, and D, whose parent is R of version 2;
//   on A of version 2 the item attribute colour (listed in the version, values red EN and rot DE)
//   and weight (not listed in the version, value heavy EN linked to it); on A of version 1 colour
//   with the value red EN.

#include <string>
#include <vector>

#include "tests/stores/refdata/refdata_store_fixture.h"

class RefDataTreeTest : public RefDataStoreTest {
 protected:
  void seed();

  static std::string s(int value) { return std::to_string(value); }

  int ann_ = -1, bob_ = -1;
  int english_ = -1, german_ = -1, french_ = -1;
  int userType_ = -1, systemType_ = -1;
  int colour_ = -1, weight_ = -1, code_ = -1;
  int colours_ = -1, sizes_ = -1;
  int v2_ = -1, v1_ = -1, s1_ = -1;  // version ids: Colours 2 and 1, Sizes 1
  int dlEnglish_ = -1, dlGerman_ = -1, dlFrench_ = -1, dlSizesEnglish_ = -1, dlSizesFrench_ = -1;
  int daColour_ = -1, daWeight_ = -1, daCode_ = -1, daSizesColour_ = -1, daSizesCode_ = -1;
  int dvRed_ = -1, dvRot_ = -1;
  int itemR_ = -1, itemA_ = -1, itemB_ = -1, itemC_ = -1, itemD_ = -1;
  int nR2_ = -1, nA2_ = -1, nB2_ = -1, nC2_ = -1, nR1_ = -1, nA1_ = -1, nD1_ = -1;
  int iaColourA2_ = -1, iaWeightA2_ = -1, iaColourA1_ = -1;
  int red2_ = -1, rot2_ = -1, heavy2_ = -1, red1_ = -1;
};

#endif  // ZORVANEX_TESTS_STORES_REFDATA_REFDATA_TREE_FIXTURE_H_

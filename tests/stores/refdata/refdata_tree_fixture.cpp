/*
 * Fills the store with one small, connected data set and keeps the id of each row in a member,
 * which later inserts pass on as their reference. That fixes the order: accounts, languages and
 * attributes, then domains with their versions and links, then items, their places in the versions
 * and their values. An insert that fails ends seed at once, so callers wrap it in
 * ASSERT_NO_FATAL_FAILURE.
 */
#include "tests/stores/refdata/refdata_tree_fixture.h"

void RefDataTreeTest::seed() {
  RefDataRDAImpl& st = store();
  // One host transaction: the inserts nest in it and commit together.
  ASSERT_TRUE(st.beginTransaction(false, nullptr));
  ASSERT_TRUE(st.insertAccount("ann", "", "", "", "", "", "", -1, &ann_));
  // bob is stamped 46001.25 and ann 46000.25. A view that ordered notes by the account's date
  // would put bob's note first, while the notes' own dates put it last.
  clock_.set(kTestClock + 1);
  ASSERT_TRUE(st.insertAccount("bob", "", "", "", "", "", "", -1, &bob_));
  clock_.set(kTestClock);
  ASSERT_TRUE(st.insertLanguage("English", "EN", &english_));
  ASSERT_TRUE(st.insertLanguage("German", "DE", &german_));
  ASSERT_TRUE(st.insertLanguage("French", "FR", &french_));
  ASSERT_TRUE(st.insertAttributeContentType("RD_USER_ATTRIBUTE", "", &userType_));
  ASSERT_TRUE(st.insertAttributeContentType("RD_SYSTEM_ATTRIBUTE", "", &systemType_));
  ASSERT_TRUE(st.insertAttribute("colour", "paint", -1, "", userType_, english_, 0, "", &colour_));
  ASSERT_TRUE(st.insertAttribute("weight", "mass", -1, "", userType_, english_, 0, "", &weight_));
  ASSERT_TRUE(st.insertAttribute("code", "key", -1, "", systemType_, english_, 0, "", &code_));

  ASSERT_TRUE(st.insertDomain("Colours", "", "CL", "Y", "", "", german_, "", ann_, -1, kNoDate, "",
                              &colours_));
  ASSERT_TRUE(
      st.insertDomain("Sizes", "", "SZ", "Y", "", "", -1, "", ann_, -1, kNoDate, "", &sizes_));
  // Version 2 goes in before version 1, so insertion order and version number disagree and a
  // result in one order cannot pass for the other.
  ASSERT_TRUE(st.insertDomainVersion(colours_, 2, "two", "Y", "", "", ann_, "", -1, kNoDate, &v2_));
  ASSERT_TRUE(st.insertDomainVersion(colours_, 1, "one", "Y", "", "", ann_, "", -1, kNoDate, &v1_));
  ASSERT_TRUE(st.insertDomainVersion(sizes_, 1, "one", "Y", "", "", ann_, "", -1, kNoDate, &s1_));

  ASSERT_TRUE(st.insertDomainLanguage(colours_, english_, &dlEnglish_));
  ASSERT_TRUE(st.insertDomainLanguage(colours_, german_, &dlGerman_));
  ASSERT_TRUE(st.insertDomainLanguage(colours_, french_, &dlFrench_));
  ASSERT_TRUE(st.insertDomainLanguage(sizes_, english_, &dlSizesEnglish_));
  ASSERT_TRUE(st.insertDomainLanguage(sizes_, french_, &dlSizesFrench_));
  // These links take the id of the domain's language row, not of the language. French gets none in
  // either domain, so it belongs to the domain but to no version.
  ASSERT_TRUE(st.insertDomainLanguageVersion(v2_, dlEnglish_));
  ASSERT_TRUE(st.insertDomainLanguageVersion(v2_, dlGerman_));
  ASSERT_TRUE(st.insertDomainLanguageVersion(v1_, dlEnglish_));
  ASSERT_TRUE(st.insertDomainLanguageVersion(s1_, dlSizesEnglish_));

  ASSERT_TRUE(st.insertDomainAttribute(colours_, colour_, &daColour_));
  ASSERT_TRUE(st.insertDomainAttribute(colours_, weight_, &daWeight_));
  ASSERT_TRUE(st.insertDomainAttribute(colours_, code_, &daCode_));
  ASSERT_TRUE(st.insertDomainAttribute(sizes_, colour_, &daSizesColour_));
  ASSERT_TRUE(st.insertDomainAttribute(sizes_, code_, &daSizesCode_));
  ASSERT_TRUE(st.insertDomainAttributeVersion(colours_, daColour_, v2_, "Y"));
  ASSERT_TRUE(st.insertDomainAttributeVersion(colours_, daWeight_, v2_, "N"));
  ASSERT_TRUE(st.insertDomainAttributeVersion(colours_, daCode_, v2_, "N"));
  // The same domain attribute carries "Y" in version 2 and "N" here, so the flag has to be read
  // from the version's link.
  ASSERT_TRUE(st.insertDomainAttributeVersion(colours_, daColour_, v1_, "N"));
  ASSERT_TRUE(st.insertDomainAttributeValue(daColour_, "red", "Y", english_, &dvRed_));
  ASSERT_TRUE(st.insertDomainAttributeValue(daColour_, "rot", "N", german_, &dvRot_));
  ASSERT_TRUE(st.insertDomainAttributeValueVersion(v2_, dvRed_));
  ASSERT_TRUE(st.insertDomainAttributeValueVersion(v2_, dvRot_));
  // red is linked to both versions and rot to version 2 alone, so the two versions of one
  // attribute list different values.
  ASSERT_TRUE(st.insertDomainAttributeValueVersion(v1_, dvRed_));

  // Naming std::pair once fixes the list's type as pairs of const char* and int*; the braces after
  // it convert to that. id points at the member that the insert fills.
  for (const auto& [key, id] :
       {std::pair{"R", &itemR_}, {"A", &itemA_}, {"B", &itemB_}, {"C", &itemC_}, {"D", &itemD_}}) {
    ASSERT_TRUE(st.insertItem(key, std::string("item ") + key, "Y", "Y", "", ann_, id));
  }
  // A root has parent -1 and must come before its children, which pass its new id. R and A get one
  // row in each version, so nA2_ and nA1_ are different ids for the same item.
  ASSERT_TRUE(st.insertItemVersion(v2_, itemR_, 0, "R", -1, &nR2_));
  ASSERT_TRUE(st.insertItemVersion(v2_, itemA_, 1, "R/A", nR2_, &nA2_));
  ASSERT_TRUE(st.insertItemVersion(v2_, itemB_, 1, "R/B", nR2_, &nB2_));
  ASSERT_TRUE(st.insertItemVersion(v2_, itemC_, 1, "R/C", nR2_, &nC2_));
  ASSERT_TRUE(st.insertItemVersion(v1_, itemR_, 0, "R", -1, &nR1_));
  ASSERT_TRUE(st.insertItemVersion(v1_, itemA_, 1, "R/A", nR1_, &nA1_));
  // A walk down from nR2_ by parent id alone would also reach D, which belongs to version 1.
  ASSERT_TRUE(st.insertItemVersion(v1_, itemD_, 1, "R/D", nR2_, &nD1_));

  ASSERT_TRUE(st.insertItemAttribute(nA2_, colour_, &iaColourA2_));
  ASSERT_TRUE(st.insertItemAttribute(nA2_, weight_, &iaWeightA2_));
  ASSERT_TRUE(st.insertItemAttribute(nA1_, colour_, &iaColourA1_));
  ASSERT_TRUE(st.insertItemAttributeVersion(v2_, iaColourA2_));
  ASSERT_TRUE(st.insertItemAttributeVersion(v1_, iaColourA1_));
  ASSERT_TRUE(st.insertItemAttributeValue("red", english_, &red2_));
  ASSERT_TRUE(st.insertItemAttributeValue("rot", german_, &rot2_));
  ASSERT_TRUE(st.insertItemAttributeValue("heavy", english_, &heavy2_));
  // A second "red" row with its own id: version 1 and version 2 share the text but not the row, so
  // tests can tell by the id which one a view returned.
  ASSERT_TRUE(st.insertItemAttributeValue("red", english_, &red1_));
  ASSERT_TRUE(st.insertItemAttributeValueVersion(v2_, red2_, iaColourA2_));
  ASSERT_TRUE(st.insertItemAttributeValueVersion(v2_, rot2_, iaColourA2_));
  ASSERT_TRUE(st.insertItemAttributeValueVersion(v2_, heavy2_, iaWeightA2_));
  ASSERT_TRUE(st.insertItemAttributeValueVersion(v1_, red1_, iaColourA1_));
  ASSERT_TRUE(st.endTransaction(true));
}

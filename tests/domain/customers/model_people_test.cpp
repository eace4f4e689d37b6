/*
 * Checks the rules of the people models and of the customer, company and sales man that hold a
 * person: how a street number is normalised, what added details start with, what Clear resets or
 * keeps, and who frees the person. A holder owns its person through a unique pointer and clears it
 * in place. That pointer may be empty after FreePeople, and the holder must still clear and write
 * itself.
 */
#include "model_people.h"

#include <gtest/gtest.h>

#include "model_customer.h"
#include "model_person_roles.h"

namespace orv {
namespace {

// The setter trims blanks, tabs and line ends, then stores "S/N" if nothing remains. Text that is
// already there keeps its case, so "s/n" stays as given.
TEST(TOrvModelPeopleAddressTest, StreetNumberIsTrimmedAndBlankMeansNoNumber) {
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {
      {"120", "120"}, {"  120 ", "120"}, {"\t45A\r\n", "45A"}, {"", "S/N"}, {"   ", "S/N"}, {"s/n", "s/n"},
  };
  TOrvModelPeopleAddress address;
  for (const auto& c : cases) {
    address.SetStreetNumber(c.given);
    EXPECT_EQ(address.GetStreetNumber(), c.stored) << '"' << c.given << '"';
  }
  // Clear bypasses that rule: the number becomes empty, not "S/N".
  address.Clear();
  EXPECT_EQ(address.GetStreetNumber(), "");
}

TEST(TOrvModelPeopleTest, AddedDetailsComeInCallOrderAndUncleared) {
  TOrvModelPeople people;
  // Clearing the person first shows that its defaults do not pass to details added later: the
  // second phone has OrderBy 0, not the 1 of a cleared phone.
  people.Clear();
  TOrvModelPeoplePhone& first = people.AddPhone();
  first.Number = 1;
  TOrvModelPeoplePhone& second = people.AddPhone();
  ASSERT_EQ(people.Phones.size(), 2u);
  EXPECT_EQ(people.Phones[0].get(), &first);
  EXPECT_EQ(people.Phones[1].get(), &second);
  EXPECT_EQ(second.OrderBy, 0);
  EXPECT_EQ(second.PhoneType->Id, 0);

  TOrvModelPeopleAddress& address = people.AddAddress();
  EXPECT_EQ(address.AddressType->Id, 0);
  ASSERT_NE(address.City, nullptr);
  // The nested objects are made with the address, so callers may fill them without creating them.
  ASSERT_NE(address.City->State->Country, nullptr);
  EXPECT_NE(people.AddWeb().WebType, nullptr);
}

TEST(TOrvModelPeopleTest, ClearEmptiesEveryListAndKeepsTheSimplesNacionalOption) {
  TOrvModelPeople people;
  people.OptanteSimplesNacional = true;
  people.Segment = 3;
  people.AddAddress();
  people.AddPhone();
  people.AddEmail();
  people.AddWeb();
  people.AddNote();
  people.AddContact();
  people.AddCompany();
  people.Clear();
  // This option is the exception: Segment goes back to 0, but the option keeps the value it had.
  EXPECT_TRUE(people.OptanteSimplesNacional);
  EXPECT_EQ(people.Segment, 0);
  EXPECT_TRUE(people.Address.empty() && people.Phones.empty() && people.Emails.empty() && people.Web.empty() &&
              people.Notes.empty() && people.Contacts.empty() && people.Companies.empty());

  people.AddContact();
  people.AddNote();
  people.AddCompany();
  people.ClearContacts();
  people.ClearNotes();
  people.ClearCompanies();
  EXPECT_TRUE(people.Contacts.empty() && people.Notes.empty() && people.Companies.empty());
}

// A person that counts its destructions, to show who frees it and how often.
class TCountedPeople : public TOrvModelPeople {
 public:
  explicit TCountedPeople(int& freed) : freed_(freed) {}
  // Runs even though the customer holds the person as its base type, because the base destructor
  // is virtual.
  ~TCountedPeople() override { ++freed_; }

 private:
  // Refers to the test's counter, which must outlive every counted person; hence the inner block
  // around the customer.
  int& freed_;
};

TEST(TOrvModelCustomerTest, AReplacedOrFreedPersonIsFreedOnce) {
  int freed = 0;
  {
    TOrvModelCustomer customer;
    customer.People = std::make_unique<TCountedPeople>(freed);
    customer.People = std::make_unique<TCountedPeople>(freed);
    // Assigning the second person frees the first at once, and only that one.
    EXPECT_EQ(freed, 1);

    customer.FreePeople();
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(customer.People, nullptr);
    customer.FreePeople();  // nothing held: nothing to do
    customer.Clear();       // and Clear passes over it
    EXPECT_EQ(customer.ToJSON(),
              R"({"id":-1,"people":null,"situation":1,"priceListDef":{"id":-1,"updatePrice":true},"deleted":false})");

    customer.People = std::make_unique<TCountedPeople>(freed);
    // Details and sales men are added so that the last release also covers a person and a customer
    // with filled lists.
    customer.People->AddAddress();
    customer.AddSalesMan();
    customer.AddSalesMan();
  }
  // Leaving the block frees the third person: two before, one now. A higher count would mean a
  // double release.
  EXPECT_EQ(freed, 3);
}

TEST(TOrvModelCustomerTest, ClearResetsTheCustomerAndClearsItsPersonInPlace) {
  TOrvModelCustomer customer;
  customer.IntegrationID = "77";
  customer.Deleted = true;
  customer.AddSalesMan().Id = 12;
  customer.People->AddPhone();
  customer.PriceListDef->UpdatePrice = false;
  // Kept to compare addresses: Clear must reuse the same person, so pointers to it held elsewhere
  // stay valid.
  const TOrvModelPeople* person = customer.People.get();
  customer.Clear();
  EXPECT_EQ(customer.People.get(), person);
  EXPECT_TRUE(customer.People->Phones.empty());
  EXPECT_EQ(customer.IntegrationID, "");
  EXPECT_FALSE(customer.Deleted);
  EXPECT_TRUE(customer.SalesMan.empty());
  EXPECT_FALSE(customer.PriceListDef->UpdatePrice);  // a price table's Clear keeps it
}

TEST(TOrvModelCompanyTest, CompanyAndSalesManClearTheirPersonAndIntegrationId) {
  TOrvModelCompany company;
  company.IntegrationID = "x";
  company.People->NickName = "Matriz";
  company.Clear();
  // The name is searched for in the whole JSON, so it must be gone from the nested person as well.
  EXPECT_EQ(company.ToJSON().find("Matriz"), std::string::npos);
  EXPECT_EQ(company.IntegrationID, "");
  EXPECT_EQ(company.People->Id, -1);

  TOrvModelSalesMan salesMan;
  salesMan.Id = 12;
  salesMan.Clear();
  EXPECT_EQ(salesMan.Id, -1);
}

}  // namespace
}  // namespace orv

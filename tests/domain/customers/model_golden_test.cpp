// The JSON of the people and catalogue models as constructed, after Clear,
// and filled.
#include <gtest/gtest.h>

#include "date_time.h"
#include "fixed_clock.h"
#include "model_customer.h"
#include "model_golden.h"
#include "model_item.h"
#include "model_people.h"
#include "model_person_roles.h"

namespace orv {
namespace {

// Sets the whole chain from city to country but leaves the country's Ddi alone, so the 55 in the
// filled address comes from Clear. The nested State and Country must already exist, as they are
// followed without a check.
void FillCity(TOrvModelCity& c) {
  c.Id = 3550308;
  c.Code = 3550308;
  c.Description = "S\xC3\xA3o Paulo";
  c.State->Id = 35;
  c.State->Initials = "SP";
  c.State->Country->Id = 1058;
  c.State->Country->Description = "Brasil";
}

// Delete is not set, so the filled JSON shows the false left by Clear.
void FillAddress(TOrvModelPeopleAddress& a) {
  a.PeopleID = 42;
  a.StreetName = "Rua das Flores";
  // Goes through the setter, which trims: " 120 " is written as "120".
  a.SetStreetNumber(" 120 ");
  a.Neighborhood = "Centro";
  a.ZipCode = 1310100;
  FillCity(*a.City);
  a.AddressType->Id = 3;
  a.AddressType->Description = "Entrega";
}

// Sets every member that the phone's JSON shows, so none of the values from Clear is left in the
// filled text.
void FillPhone(TOrvModelPeoplePhone& p) {
  p.PeopleID = 42;
  p.Delete = true;
  p.OrderBy = 2;
  p.PhoneType->Id = 3;
  p.Ddi = 55;
  p.Ddd = 11;
  p.Number = 987654321;
  p.ExtensionLine = "21";
}

// Sets only the type and the address. The filled text therefore still has orderBy 1 and peopleID
// -1 from Clear, which shows that the fill is applied to a cleared model and not to a new one,
// where both would be 0.
void FillWeb(TOrvModelPeopleWeb& w) {
  w.WebType->Id = 1;
  // The slashes matter: the JSON writer escapes each of them with a backslash.
  w.Url = "https://orv.example";
}

// Puts one element in each of the seven lists, because an empty list is left out of the JSON
// altogether. The added elements are as constructed, not cleared: the phone shows orderBy 0 and
// peopleID 0, where a cleared one shows 1 and -1. Nationality and Active are not set and keep the
// 1 and true of Clear.
void FillPeople(TOrvModelPeople& p) {
  p.Id = 42;
  p.NickName = "Flores";
  p.FullName = "Flores Ltda";
  // Too large for 32 bits, so the filled text also proves that the code is kept and written
  // without loss.
  p.FedCode = 12345678000195;
  p.FedUnit = "ISENTO";
  p.KindPerson = 2;
  // A date without a time is written as midnight at -03:00. A date that was never set appears as
  // 1899-12-30.
  p.DateOfBirth = EncodeDate(2001, 5, 10);
  p.AddAddress().StreetName = "Rua A";
  p.AddPhone().Number = 33334444;
  p.AddEmail().Email = "a@orv.example";
  p.AddWeb().Url = "orv.example";
  p.AddNote().Note = "Paga em dia";
  p.AddContact().ContactName = "Ana";
  // The company in the list is written as {"id":1}, since its unset names are left out.
  p.AddCompany().Id = 1;
  p.Segment = 4;
  p.OptanteSimplesNacional = true;
}

// The company and its person have separate ids: the company becomes 1 while the person inside
// keeps -1 from Clear.
void FillCompany(TOrvModelCompany& c) {
  c.Id = 1;
  c.IntegrationID = "loja-1";
  c.People->NickName = "Matriz";
}

// Leaves the person untouched, so the filled text shows it exactly as Clear leaves it, with id -1
// although the customer's own id is 42.
void FillCustomer(TOrvModelCustomer& c) {
  c.Id = 42;
  c.Situation = 2;
  // Only the id of the price list changes; its updatePrice stays true.
  c.PriceListDef->Id = 2;
  // In the list a sales man is written with the id alone, without the nested person that the
  // "sales man" case shows for TOrvModelSalesMan.
  c.AddSalesMan().Id = 12;
  c.Deleted = true;
}

// Leaves ValueMax and both ids at the -1 of Clear, so changed and unchanged limits stand side by
// side in one object.
void FillUnitMeasure(TOrvModelUnitMeasure& u) {
  u.Initials = "KG";
  u.FormatValue->Decimal = 3;
  // A small fraction must be written as 0.001, not in exponent form.
  u.FormatValue->ValueMin = 0.001;
  // The leading blank is part of the value and must reach the JSON; this text is not trimmed as a
  // street number is.
  u.FormatValue->Sufix = " kg";
}

// Mixes members of the cleared model with freshly added elements, so the filled text holds both
// kinds of default: the unit of measure keeps id -1, while the added brand would have id 0 if none
// were set.
void FillItemBase(TOrvModelItemBase& b) {
  b.Id = 8;
  b.Description = "Camisa";
  b.MainCode = "CAM01";
  b.ItemType->Id = 1;
  b.ItemType->Initials = "PA";
  // The reference points at the element already in the list, so filling it afterwards changes what
  // is written. Being uncleared, it shows active false and parentID 0.
  TOrvModelItemCategory& category = b.AddCategory();
  // Id and categoryId are separate members: this one becomes 5 and categoryId stays 0.
  category.Id = 5;
  category.GroupCode = "005";
  b.UnitMeasure->Initials = "UN";
  b.UnitMeasure->FormatValue->Mask = "0.###";
  b.AddBrand().Description = "Orv";
  // AttributeID is left at 0 and is still written, as numbers are never dropped for being zero.
  // The unset MainCode is dropped.
  TOrvModelItemAttributeValue& size = b.AddAttribute();
  size.Order = 3;
  size.AttributeValue = "M";
  // Only the first date is set, so the final date next to it keeps the 1899-12-30 of an unset one.
  b.Collection->InitialDate = EncodeDate(2025, 3, 1);
  b.TypeEntry->Dias = 10;
  b.Image144X144 = "iVBO";
}

// Applied to a cleared category, so active is true and categoryId is -1, unlike the category that
// FillItemBase adds to its list.
void FillCategory(TOrvModelItemCategory& c) {
  c.Id = 5;
  c.ParentID = 1;
  c.ParentDescription = "Roupas";
}

// AttributeValue stays empty here, so its key is missing from the filled text; FillItemBase covers
// the case where it is present.
void FillAttributeValue(TOrvModelItemAttributeValue& a) {
  a.MainCode = "CAM01";
  a.AttributeID = 1;
  a.Order = 3;
}

// Builds an item with one price, one image and one addition. The item base gets only its id, so
// the rest of that nested object shows the values of Clear.
void FillItem(TOrvModelItem& i) {
  i.Id = 9;
  i.MainCode = "CAM01-M";
  i.SKUCode = "SKU9";
  i.ItemBase->Id = 8;
  // A new price already owns its price list, which can be filled at once. That list starts with
  // updatePrice true, and this is what the filled text shows.
  TOrvModelPriceItem& price = i.AddPrice();
  price.PriceList->Id = 2;
  price.SalePrice = 59.9;
  // The order is not set and is written as 0, since the added image was never cleared; Clear would
  // have made it -1.
  TOrvModelImageItem& image = i.AddImage();
  image.ImageB64 = "iVBO";
  image.Active = true;
  i.IsImages = true;
  TOrvModelPriceItemAddition& addition = i.AddAddition();
  addition.PriceListId = 2;
  addition.Position = 3;
  addition.PriceAddition = 1.5;
  // Key names lower only the first letter of the member, so SKU is written as "sKU" and SKUCode as
  // "sKUCode". Renaming a member therefore changes the JSON.
  addition.SKU = "CAM01-M";
}

// UpdatePrice is true both in a new list and in a cleared one, so only false can show that the
// stored value is really written.
void FillPriceList(TOrvModelPriceList& p) {
  p.Id = 2;
  p.Description = "Varejo";
  p.UpdatePrice = false;
}

// Leaves PriceListId and PriceAddition at 0. Clear does not turn them into -1, which is why the
// new and the cleared text of this model are the same.
void FillPriceAddition(TOrvModelPriceItemAddition& a) {
  a.Position = 3;
  a.SKU = "CAM01-M";
}

using test::Case;

// Each entry has a name, a fill function and three JSON texts: the model as constructed, after
// Clear, and cleared then filled. New models mostly start from zeros, whereas Clear sets many ids
// to -1 and some members to defaults such as kindPerson 1. A member added to a model has to be
// added to every text here that contains that model, nested ones included: people also appear in
// company, sales man and customer.
std::vector<test::GoldenCase> Cases() {
  // Empty strings and empty lists have no key, while numbers, booleans and dates are written even
  // at their defaults. Neighbouring raw strings are joined into one text, so a break may fall
  // anywhere but must not add or lose a character. The plus before a lambda turns it into a plain
  // function pointer, the same kind of argument as the named fill functions.
  return {
      Case<TOrvModelPeopleAddress>("address", FillAddress,
           R"({"zipCode":0,"city":{"id":0,"code":0,"state":{"id":0,"country":{"id":0,"ddi":0}}},)"
           R"("addressType":{"id":0},"peopleID":0,"delete":false})",
           R"({"zipCode":0,"city":{"id":-1,"code":-1,"state":{"id":-1,"country":{"id":-1,"ddi":55}}},)"
           R"("addressType":{"id":1},"peopleID":-1,"delete":false})",
           R"({"streetName":"Rua das Flores","streetNumber":"120","neighborhood":"Centro","zipCode":1310100,)"
           R"("city":{"id":3550308,"code":3550308,"description":"S\u00E3o Paulo","state":{"id":35,)"
           R"("initials":"SP","country":{"id":1058,"description":"Brasil","ddi":55}}},"addressType":{"id":3,)"
           R"("description":"Entrega"},"peopleID":42,"delete":false})"),
      Case<TOrvModelPeoplePhone>("phone", FillPhone,
           R"({"phoneType":{"id":0},"ddi":0,"ddd":0,"number":0,"orderBy":0,"peopleID":0,"delete":false})",
           R"({"phoneType":{"id":-1},"ddi":0,"ddd":0,"number":0,"orderBy":1,"peopleID":-1,"delete":false})",
           R"({"phoneType":{"id":3},"ddi":55,"ddd":11,"number":987654321,"extensionLine":"21","orderBy":2,)"
           R"("peopleID":42,"delete":true})"),
      Case<TOrvModelPeopleWeb>("web", FillWeb,
           R"({"webType":{"id":0},"orderBy":0,"peopleID":0,"delete":false})",
           R"({"webType":{"id":-1},"orderBy":1,"peopleID":-1,"delete":false})",
           R"({"webType":{"id":1},"url":"https:\/\/orv.example","orderBy":1,"peopleID":-1,"delete":false})"),
      Case<TOrvModelPeopleEmail>("email", +[](TOrvModelPeopleEmail& e) { e.OrderBy = 2; e.Email = "a@orv.example"; },
           R"({"orderBy":0,"peopleID":0,"delete":false})",
           R"({"orderBy":1,"peopleID":-1,"delete":false})",
           R"({"email":"a@orv.example","orderBy":2,"peopleID":-1,"delete":false})"),
      Case<TOrvModelPeopleContact>("contact", +[](TOrvModelPeopleContact& c) { c.ContactName = "Ana"; },
           R"({"orderBy":0,"peopleID":0,"delete":false})",
           R"({"orderBy":1,"peopleID":-1,"delete":false})",
           R"({"contactName":"Ana","orderBy":1,"peopleID":-1,"delete":false})"),
      Case<TOrvModelPeopleNote>("note", +[](TOrvModelPeopleNote& n) { n.Note = "Paga em dia"; },
           R"({"orderBy":0,"peopleID":0,"delete":false})",
           R"({"orderBy":1,"peopleID":-1,"delete":false})",
           R"({"note":"Paga em dia","orderBy":1,"peopleID":-1,"delete":false})"),
      Case<TOrvModelBasicPerson>("basic person", +[](TOrvModelBasicPerson& b) { b.Id = 1; b.NickName = "Matriz"; },
           R"({"id":0})",
           R"({"id":-1})",
           R"({"id":1,"nickName":"Matriz"})"),
      Case<TOrvModelPeople>("people", FillPeople,
           R"({"id":0,"fedCode":0,"kindPerson":0,"nationality":0,"dateOfBirth":"1899-12-30T00:00:00.000-03:00",)"
           R"("active":false,"indicadorIE":0,"segment":0,"optanteSimplesNacional":false})",
           R"({"id":-1,"fedCode":0,"kindPerson":1,"nationality":1,)"
           R"("dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":true,"indicadorIE":0,"segment":0,)"
           R"("optanteSimplesNacional":false})",
           R"({"id":42,"nickName":"Flores","fullName":"Flores Ltda","fedCode":12345678000195,)"
           R"("fedUnit":"ISENTO","kindPerson":2,"nationality":1,"dateOfBirth":"2001-05-10T00:00:00.000-03:00",)"
           R"("active":true,"address":[{"streetName":"Rua A","zipCode":0,"city":{"id":0,"code":0,)"
           R"("state":{"id":0,"country":{"id":0,"ddi":0}}},"addressType":{"id":0},"peopleID":0,)"
           R"("delete":false}],"phones":[{"phoneType":{"id":0},"ddi":0,"ddd":0,"number":33334444,"orderBy":0,)"
           R"("peopleID":0,"delete":false}],"emails":[{"email":"a@orv.example","orderBy":0,"peopleID":0,)"
           R"("delete":false}],"web":[{"webType":{"id":0},"url":"orv.example","orderBy":0,"peopleID":0,)"
           R"("delete":false}],"notes":[{"note":"Paga em dia","orderBy":0,"peopleID":0,"delete":false}],)"
           R"("contacts":[{"contactName":"Ana","orderBy":0,"peopleID":0,"delete":false}],)"
           R"("companies":[{"id":1}],"indicadorIE":0,"segment":4,"optanteSimplesNacional":true})"),
      Case<TOrvModelCompany>("company", FillCompany,
           R"({"id":0,"people":{"id":0,"fedCode":0,"kindPerson":0,"nationality":0,)"
           R"("dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":false,"indicadorIE":0,"segment":0,)"
           R"("optanteSimplesNacional":false}})",
           R"({"id":-1,"people":{"id":-1,"fedCode":0,"kindPerson":1,"nationality":1,)"
           R"("dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":true,"indicadorIE":0,"segment":0,)"
           R"("optanteSimplesNacional":false}})",
           R"({"id":1,"people":{"id":-1,"nickName":"Matriz","fedCode":0,"kindPerson":1,"nationality":1,)"
           R"("dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":true,"indicadorIE":0,"segment":0,)"
           R"("optanteSimplesNacional":false},"integrationID":"loja-1"})"),
      Case<TOrvModelSalesMan>("sales man", +[](TOrvModelSalesMan& s) { s.Id = 12; s.People->FullName = "Rui"; },
           R"({"id":0,"people":{"id":0,"fedCode":0,"kindPerson":0,"nationality":0,)"
           R"("dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":false,"indicadorIE":0,"segment":0,)"
           R"("optanteSimplesNacional":false}})",
           R"({"id":-1,"people":{"id":-1,"fedCode":0,"kindPerson":1,"nationality":1,)"
           R"("dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":true,"indicadorIE":0,"segment":0,)"
           R"("optanteSimplesNacional":false}})",
           R"({"id":12,"people":{"id":-1,"fullName":"Rui","fedCode":0,"kindPerson":1,"nationality":1,)"
           R"("dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":true,"indicadorIE":0,"segment":0,)"
           R"("optanteSimplesNacional":false}})"),
      Case<TOrvModelCustomer>("customer", FillCustomer,
           R"({"id":0,"people":{"id":0,"fedCode":0,"kindPerson":0,"nationality":0,)"
           R"("dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":false,"indicadorIE":0,"segment":0,)"
           R"("optanteSimplesNacional":false},"situation":0,"priceListDef":{"id":0,"updatePrice":true},)"
           R"("deleted":false})",
           R"({"id":-1,"people":{"id":-1,"fedCode":0,"kindPerson":1,"nationality":1,)"
           R"("dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":true,"indicadorIE":0,"segment":0,)"
           R"("optanteSimplesNacional":false},"situation":1,"priceListDef":{"id":-1,"updatePrice":true},)"
           R"("deleted":false})",
           R"({"id":42,"people":{"id":-1,"fedCode":0,"kindPerson":1,"nationality":1,)"
           R"("dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":true,"indicadorIE":0,"segment":0,)"
           R"("optanteSimplesNacional":false},"situation":2,"priceListDef":{"id":2,"updatePrice":true},)"
           R"("salesMan":[{"id":12}],"deleted":true})"),
      Case<TOrvModelUnitMeasure>("unit measure", FillUnitMeasure,
           R"({"id":0,"formatValue":{"id":0,"decimal":0,"valueMin":0,"valueMax":0}})",
           R"({"id":-1,"formatValue":{"id":-1,"decimal":-1,"valueMin":-1,"valueMax":-1}})",
           R"({"id":-1,"initials":"KG","formatValue":{"id":-1,"decimal":3,"valueMin":0.001,"valueMax":-1,)"
           R"("sufix":" kg"}})"),
      Case<TOrvModelItemBase>("item base", FillItemBase,
           R"({"id":0,"active":false,"itemType":{"id":0},"unitMeasure":{"id":0,"formatValue":{"id":0,)"
           R"("decimal":0,"valueMin":0,"valueMax":0}},"collection":{"id":0,)"
           R"("initialDate":"1899-12-30T00:00:00.000-03:00","finalDate":"1899-12-30T00:00:00.000-03:00",)"
           R"("active":false},"typeEntry":{"id":0,"dias":0}})",
           R"({"id":-1,"active":true,"itemType":{"id":-1},"unitMeasure":{"id":-1,"formatValue":{"id":-1,)"
           R"("decimal":-1,"valueMin":-1,"valueMax":-1}},"collection":{"id":-1,)"
           R"("initialDate":"1899-12-30T00:00:00.000-03:00","finalDate":"1899-12-30T00:00:00.000-03:00",)"
           R"("active":false},"typeEntry":{"id":-1,"dias":0}})",
           R"({"id":8,"description":"Camisa","mainCode":"CAM01","active":true,"itemType":{"id":1,)"
           R"("initials":"PA"},"categories":[{"id":5,"active":false,"categoryId":0,"groupCode":"005",)"
           R"("parentID":0}],"unitMeasure":{"id":-1,"initials":"UN","formatValue":{"id":-1,"mask":"0.###",)"
           R"("decimal":-1,"valueMin":-1,"valueMax":-1}},"brands":[{"id":0,"description":"Orv"}],)"
           R"("attributes":[{"attributeID":0,"order":3,"attributeValue":"M"}],"collection":{"id":-1,)"
           R"("initialDate":"2025-03-01T00:00:00.000-03:00","finalDate":"1899-12-30T00:00:00.000-03:00",)"
           R"("active":false},"typeEntry":{"id":-1,"dias":10},"image144X144":"iVBO"})"),
      Case<TOrvModelItemCategory>("category", FillCategory,
           R"({"id":0,"active":false,"categoryId":0,"parentID":0})",
           R"({"id":-1,"active":true,"categoryId":-1,"parentID":0})",
           R"({"id":5,"active":true,"categoryId":-1,"parentID":1,"parentDescription":"Roupas"})"),
      Case<TOrvModelItemBrand>("brand", +[](TOrvModelItemBrand& b) { b.Id = 7; },
           R"({"id":0})",
           R"({"id":-1})",
           R"({"id":7})"),
      Case<TOrvModelItemAttributeValue>("attribute value", FillAttributeValue,
           R"({"attributeID":0,"order":0})",
           R"({"attributeID":0,"order":0})",
           R"({"mainCode":"CAM01","attributeID":1,"order":3})"),
      Case<TOrvModelItem>("item", FillItem,
           R"({"id":0,"itemBase":{"id":0,"active":false,"itemType":{"id":0},"unitMeasure":{"id":0,)"
           R"("formatValue":{"id":0,"decimal":0,"valueMin":0,"valueMax":0}},"collection":{"id":0,)"
           R"("initialDate":"1899-12-30T00:00:00.000-03:00","finalDate":"1899-12-30T00:00:00.000-03:00",)"
           R"("active":false},"typeEntry":{"id":0,"dias":0}},"isImages":false})",
           R"({"id":-1,"itemBase":{"id":-1,"active":true,"itemType":{"id":-1},"unitMeasure":{"id":-1,)"
           R"("formatValue":{"id":-1,"decimal":-1,"valueMin":-1,"valueMax":-1}},"collection":{"id":-1,)"
           R"("initialDate":"1899-12-30T00:00:00.000-03:00","finalDate":"1899-12-30T00:00:00.000-03:00",)"
           R"("active":false},"typeEntry":{"id":-1,"dias":0}},"isImages":false})",
           R"({"id":9,"mainCode":"CAM01-M","itemBase":{"id":8,"active":true,"itemType":{"id":-1},)"
           R"("unitMeasure":{"id":-1,"formatValue":{"id":-1,"decimal":-1,"valueMin":-1,"valueMax":-1}},)"
           R"("collection":{"id":-1,"initialDate":"1899-12-30T00:00:00.000-03:00",)"
           R"("finalDate":"1899-12-30T00:00:00.000-03:00","active":false},"typeEntry":{"id":-1,"dias":0}},)"
           R"("prices":[{"priceList":{"id":2,"updatePrice":true},"salePrice":59.9}],)"
           R"("images":[{"imageB64":"iVBO","order":0,"active":true}],"isImages":true,)"
           R"("addition":[{"priceListId":2,"position":3,"priceAddition":1.5,"sKU":"CAM01-M"}],)"
           R"("sKUCode":"SKU9"})"),
      Case<TOrvModelPriceList>("price list", FillPriceList,
           R"({"id":0,"updatePrice":true})",
           R"({"id":-1,"updatePrice":true})",
           R"({"id":2,"description":"Varejo","updatePrice":false})"),
      Case<TOrvModelPriceItemAddition>("price addition", FillPriceAddition,
           R"({"priceListId":0,"position":0,"priceAddition":0})",
           R"({"priceListId":0,"position":0,"priceAddition":0})",
           R"({"priceListId":0,"position":3,"priceAddition":0,"sKU":"CAM01-M"})"),
      Case<TOrvModelImageItem>("image", +[](TOrvModelImageItem& i) { i.Order = 1; },
           R"({"order":0,"active":false})",
           R"({"order":-1,"active":false})",
           R"({"order":1,"active":false})"),
  };
}

// Holds the clock as a member, so it is in place before the test body builds the cases and goes
// away with the fixture. None of the expected texts contains the clock's own date; their dates are
// either filled in or unset.
class ModelGoldenTest : public ::testing::Test {
 protected:
  // Dates are written in Brasília time.
  test::FixedClock clock{EncodeDateTime(2025, 3, 14, 15, 30, 0)};
};

// Builds the table anew and hands over all the cases at once.
TEST_F(ModelGoldenTest, NewClearedAndFilled) { test::ExpectGoldens(Cases()); }

// Uses the same table, so a case added to Cases() is covered by both tests.
TEST_F(ModelGoldenTest, ClearedAndFilledJsonReadBackIntoANewModel) { test::ExpectReadBack(Cases()); }

}  // namespace
}  // namespace orv

#pragma once
// The base document of a branch's e-mails for one mail origin and user
// (CFGEMAILSFILIAL linked to DOCUMENTOS_BASE).
#include <string>

#include "qry_mail_link_filter.h"

namespace orv {

class TOrvQryDocsBaseEmail : public TOrvQryMailLinkFilter {
 public:
  using TOrvQryMailLinkFilter::TOrvQryMailLinkFilter;

  // The document's bytes as stored.
  std::string GetDOCBAS_CONTEUDO() const { return Fields(0).AsBytes(); }

 protected:
  void BuildSQL() override;
};

}  // namespace orv

-- The service's own tables in the ERP's database: only the service reads and
-- writes them, no program of the ERP. Run this file once on the ERP's
-- database before the service's first start (and again after an upgrade
-- that names a table or column of it missing), with Firebird's isql:
--
--   isql -user SYSDBA -password <password> localhost/3050:/srv/firebird/erp.fdb -i service_tables.sql
--
-- A table already there is refused by its create statement and left as it
-- is; a column it lacks is added with the statement the service names at
-- start ("alter table ... add ...").
--
-- One block per table: its create statement, then its indexes.

-- ORV_PEDIDOS_GRAVADOS: what each quote made from a platform order was last
-- written with: digests of the platform's order as mapped (whole, its
-- header, its lines and amounts) and its freight; what the quote held when
-- written (digests of its header and of its lines with their amounts, and
-- its freight); ADOTADO 1 when the row was made from a quote as it stood,
-- not from a write of the service; the platform's order it came from;
-- ORC_FRETE_PARTE, the digest of the quote's freight columns (FRETE,
-- FRETE_CONTA), none in a row of an older release (whose ORC_ITENS read
-- fewer columns of the lines).
create table ORV_PEDIDOS_GRAVADOS (
  ORCAMENTO integer not null,
  ENVIRONMENT integer not null,
  DIGEST varchar(64) not null,
  ITENS varchar(64),
  FRETE double precision,
  GRAVADO timestamp,
  PEDIDO_ID integer,
  CABECALHO varchar(64),
  ORC_CABECALHO varchar(64),
  ORC_ITENS varchar(64),
  ORC_FRETE double precision,
  ADOTADO smallint,
  ORC_FRETE_PARTE varchar(64),
  primary key (ORCAMENTO, ENVIRONMENT)
);
create index ORV_PEDIDOS_GRAVADOS_PEDIDO on ORV_PEDIDOS_GRAVADOS (ENVIRONMENT, PEDIDO_ID);

-- ORV_PRODUTOS_ENVIADOS: what each platform that is sent the products changed
-- (ROI Commerce, Marknet) took of each product: the change stamp it was sent
-- (PRODUTO.EXPORTA, else CADASTRO, as read) and when. A product whose stamp
-- is still the one on record is not sent again.
create table ORV_PRODUTOS_ENVIADOS (
  FILIAL integer not null,
  ENVIRONMENT integer not null,
  PRODUTO varchar(50) not null,
  ALTERADO timestamp not null,
  ENVIADO timestamp,
  primary key (FILIAL, ENVIRONMENT, PRODUTO)
);

-- ORV_PRODUTOS_PASSAGEM: where the pass over a settings row's changed
-- products stands: the stamp it selects from (DESDE), the stamp the sweep
-- under way ends with (ATE) and the product the next pass goes on after
-- (APOS_ALTERADO, APOS_PRODUTO).
create table ORV_PRODUTOS_PASSAGEM (
  FILIAL integer not null,
  ENVIRONMENT integer not null,
  DESDE timestamp,
  ATE timestamp,
  APOS_ALTERADO timestamp,
  APOS_PRODUTO varchar(50),
  primary key (FILIAL, ENVIRONMENT)
);

-- ORV_GRAVACOES_EM_CURSO: the keys of the writes under way that must not
-- happen twice at once: a new customer's document ("CLIENTE 123.456.789-09"),
-- an app order sent to the module ("PEDIDO APP 7/901", its salesman and id).
-- A write holds its key's row for as long as its transaction lasts (it
-- writes the row and deletes it again), so the table stays empty.
create table ORV_GRAVACOES_EM_CURSO (
  CHAVE varchar(100) not null,
  primary key (CHAVE)
);

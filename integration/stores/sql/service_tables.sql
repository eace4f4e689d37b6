-- The service's own tables in the ERP's database: only the service reads and
-- writes them, no program of the ERP. Run this file once on the ERP's
-- database before the service's first start (and again after an upgrade
-- that names a table or column of it missing), with Firebird's isql
-- (isql-fb on Debian 12):
--
--   isql-fb -user SYSDBA -password <password> localhost/3050:/srv/firebird/erp.fdb -i service_tables.sql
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
-- fewer columns of the lines); ORC_LINHAS, the digest of the quote's lines
-- alone (ORC_ITENS reads the header's amounts with them); the platform's
-- status the order was written with (STATUS_ID, STATUS_DESCRICAO; none for
-- an order without one), STATUS_DEVIDO 1 while the ERP refuses it (0 when
-- nothing is owed, none in a row of an older release, which kept no
-- status), STATUS_PROXIMA when it is tried again and STATUS_RECUSA the
-- digest of the refusal last told; STATUS_ANTES, the quote's status in the
-- ERP when the platform's was owed (refused, or not yet mapped; 0 for none,
-- -1 or none where not known): the owed status is written only while the
-- quote still has it; ENDERECO_DEVIDO, the delivery address owed to the
-- quote (its city not found in CEP), as the platform gave it, written once
-- its city is there.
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
  ORC_LINHAS varchar(64),
  STATUS_ID varchar(60),
  STATUS_DESCRICAO varchar(200),
  STATUS_DEVIDO smallint,
  STATUS_PROXIMA timestamp,
  STATUS_RECUSA varchar(64),
  STATUS_ANTES integer,
  ENDERECO_DEVIDO varchar(1000),
  primary key (ORCAMENTO, ENVIRONMENT)
);
create index ORV_PEDIDOS_GRAVADOS_PEDIDO on ORV_PEDIDOS_GRAVADOS (ENVIRONMENT, PEDIDO_ID);
-- each pass reads the statuses owed by it
create index ORV_PEDIDOS_GRAVADOS_DEVIDO on ORV_PEDIDOS_GRAVADOS (ENVIRONMENT, STATUS_DEVIDO, STATUS_PROXIMA);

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

-- ORV_LEMBRETES: the receivables reminders, one row per record of one
-- (EMAILS.EMAIL): the message as it goes out, byte for byte (MENSAGEM, kept
-- while the reminder is owed and emptied once it is not), and its Message-ID, made for the day DIA (a reminder still owed on a later day
-- is made anew for that day); the day its titles fall due (VENCIMENTO) and a
-- digest of their LANCAMENTO numbers (TITULOS), one record per database for
-- them; ORIGEM: the record whose addresses refused for now this one carries
-- on (0 for none); ENTREGUE: when the server took it while EMAILS could not
-- yet say so, with the addresses it did not take (NAO_ENTREGUES) and, of
-- these, those refused for now (ADIADOS), one a line.
create table ORV_LEMBRETES (
  EMAIL integer not null,
  VENCIMENTO timestamp not null,
  TITULOS varchar(64) not null,
  ORIGEM integer not null,
  DIA timestamp not null,
  MESSAGE_ID varchar(250) not null,
  MENSAGEM blob sub_type 0 not null,
  ENTREGUE timestamp,
  NAO_ENTREGUES blob sub_type 0,
  ADIADOS blob sub_type 0,
  primary key (EMAIL)
);
create unique index ORV_LEMBRETES_TITULOS on ORV_LEMBRETES (VENCIMENTO, TITULOS, ORIGEM);

-- ORV_LEMBRETES_SERVICOS: the services running the receivables reminder job
-- on this database, one row each (its machine, process and start), seen a
-- minute ago at most while it runs; a service that starts names any other.
create table ORV_LEMBRETES_SERVICOS (
  SERVICO varchar(150) not null,
  MAQUINA varchar(100),
  PROCESSO integer,
  VISTO timestamp,
  primary key (SERVICO)
);

-- ORV_TOKENS_DEVIDOS: the tokens a platform granted while an ERP screen held
-- the settings row (INTEGRACAO_REST), kept here at once and moved into the
-- row when it is free (the entry deleted with the row's write). SUBSTITUI is
-- the digest of the tokens the row held when they were granted: while the
-- row still holds those, these are the newer; once it holds others (the
-- operator's new key) those stand and this entry is given up.
create table ORV_TOKENS_DEVIDOS (
  FILIAL integer not null,
  ENVIRONMENT integer not null,
  ACCESS_TOKEN varchar(5000),
  REFRESH_TOKEN varchar(5000),
  EXPIRATION_ACCESS_TOKEN timestamp,
  EXPIRATION_REFRESH_TOKEN timestamp,
  DATE_ACTIVATED timestamp,
  STORE_ID varchar(20),
  SUBSTITUI varchar(64) not null,
  GRAVADO timestamp,
  primary key (FILIAL, ENVIRONMENT)
);

-- ORV_SINCRONIA_HORIZONTE: what the database told, at a moment the reps'
-- apps read their changes (MOMENTO, its clock to the second), of the changes
-- not yet committed then: none carries a stamp before DESDE. An app's
-- incremental read selects from the DESDE of the latest moment no later than
-- the date it gives. A row older than [Integracao] TransacaoMaisLonga goes.
create table ORV_SINCRONIA_HORIZONTE (
  MOMENTO timestamp not null,
  DESDE timestamp not null,
  primary key (MOMENTO)
);
-- each read takes the latest moment before a date
create descending index ORV_SINCRONIA_HORIZONTE_DESC on ORV_SINCRONIA_HORIZONTE (MOMENTO);

-- ORV_SINCRONIA_SERVIDA: what each user's device (DISPOSITIVO, the digest
-- of the key it brings; empty for an app that brings none) was served of
-- each list of what changed with its arguments (LISTA): the date the app
-- gave last (DATA_APP, 30.12.1899 for a full read) and the horizon of the
-- first answer to it: no change not yet committed then carries a stamp
-- before DESDE, nor was written by a transaction before TRANSACAO. Its next
-- read, of another date, starts no later than that; one of the same date
-- again (a page, a retry) no later than the horizon served before it
-- (DESDE_ANTES, TRANSACAO_ANTES). A row not read (LIDA) for 31 days goes.
create table ORV_SINCRONIA_SERVIDA (
  USUARIO integer not null,
  DISPOSITIVO varchar(64) default '' not null,
  LISTA varchar(64) not null,
  DATA_APP timestamp,
  DESDE timestamp,
  TRANSACAO numeric(18, 0),
  DESDE_ANTES timestamp,
  TRANSACAO_ANTES numeric(18, 0),
  LIDA timestamp,
  primary key (USUARIO, DISPOSITIVO, LISTA)
);

-- ORV_VENDEDOR_CLIENTES: the customers linked to a salesman in
-- CLIENTES_VENDEDOR_FILIAL, which stamps nothing, as the salesman's reps'
-- incremental reads first found them (VISTO): a link comes in the next
-- incremental read, not in every one. A link gone goes.
create table ORV_VENDEDOR_CLIENTES (
  VENDEDOR integer not null,
  CLIENTE integer not null,
  VISTO timestamp not null,
  primary key (VENDEDOR, CLIENTE)
);

-- ORV_PRODUTOS_DEVIDOS: the products whose change a platform sent the
-- products changed (ROI Commerce, Marknet) did not take for a reason of
-- their own (left in its trash, waiting for a price list; never an outage):
-- the change stamp owed (ALTERADO) and the tries it was not taken
-- (TENTATIVAS), PROXIMA empty while each pass still sends it. Past the bound
-- of tries it is owed for good: it leaves the sweep (the pass's stamp moves
-- on) and is tried again at PROXIMA, at a slower pace, until the platform
-- takes it or it changes again.
create table ORV_PRODUTOS_DEVIDOS (
  FILIAL integer not null,
  ENVIRONMENT integer not null,
  PRODUTO varchar(50) not null,
  ALTERADO timestamp not null,
  TENTATIVAS integer not null,
  PROXIMA timestamp,
  primary key (FILIAL, ENVIRONMENT, PRODUTO)
);

-- ORV_TAREFAS_DIARIAS: the day (DIA, by the database's clock) a job that runs
-- once a day (TAREFA, e.g. "P_ATUALIZA_PRODUTO_PROMOCAO(1)") last ran,
-- written in the transaction of its run: a restart that day does not run it
-- again.
create table ORV_TAREFAS_DIARIAS (
  TAREFA varchar(64) not null,
  DIA date not null,
  primary key (TAREFA)
);

-- ORV_LOGINS: what the Apache module and the service share of the logins,
-- so that it outlives their restarts: where each login name logged in (an
-- address, or a device by the start of its key's digest: LUGAR), known there
-- until ATE (30 days after its last login there); and the wait of a name
-- whose password was guessed from elsewhere (LUGAR empty), free again at
-- ATE. CHAVE: a digest of what the row is of; ATE in UTC. A row past its
-- ATE goes.
create table ORV_LOGINS (
  CHAVE varchar(64) not null,
  NOME varchar(60),
  LUGAR varchar(60),
  ATE timestamp not null,
  primary key (CHAVE)
);
create index ORV_LOGINS_ATE on ORV_LOGINS (ATE);

// Every request of the REST builder: parameter order, UTC times, credentials, the terms
// checksum, and attribute names that cannot change the query.
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "movebank/abstract_element.h"
#include "movebank/mb_rest_request_builder.h"

namespace {
const std::string kBase = "https://mb.example/movebank/service/direct-read";
const long long kT2020 = 1577836800000LL;
// 30 days of 86400000 ms after 2020-01-01 00:00 UTC, which is 2020-01-31 00:00 UTC.
const long long kT2020Jan31 = kT2020 + 30LL * 86400000LL;

// FullyEncoded keeps the percent escapes exactly as they would be sent.
std::string url(const QNetworkRequest& r) { return r.url().toString(QUrl::FullyEncoded).toStdString(); }

// Sets TZ for its lifetime, then restores the earlier value or unsets it; tzset makes the C
// library apply each change.
class TzGuard {
 public:
  explicit TzGuard(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TzGuard() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Parameters always appear in the order entity_type, sensor_type_id, study_id, timestamps, update
// times, tag, individual, deployment, attributes. Times print as yyyyMMddHHmmssSSS in UTC, and the
// Auckland run proves the local zone does not change them.
TEST(MovebankRequests, UrlsOfEveryRequest) {
  const mb_rest_request_builder b(kBase, "", "");
  mb_download_parameters worked;
  worked.has_timestamp_start = true;
  worked.timestamp_start = kT2020;
  worked.has_timestamp_end = true;
  worked.timestamp_end = kT2020Jan31;
  const std::string workedUrl = kBase +
                                "?entity_type=event&sensor_type_id=653&study_id=42&timestamp_start="
                                "20200101000000000&timestamp_end=20200131000000000&attributes=a%2Cb";
  for (const char* tz : {"UTC", "Pacific/Auckland"}) {
    TzGuard guard(tz);
    // Passing -1 for the tag, individual and deployment ids leaves those parameters out.
    EXPECT_EQ(url(b.request_data_from_mb(42, 653, {"a", "b"}, -1, -1, -1, worked)), workedUrl) << tz;
  }

  mb_download_parameters zero;
  zero.has_timestamp_start = true;
  zero.timestamp_start = 0;
  mb_download_parameters minus;
  minus.has_timestamp_start = true;
  minus.timestamp_start = -1;
  mb_download_parameters updates;
  updates.has_update_ts_start = true;
  updates.update_ts_start = kT2020 + 1;
  updates.has_update_ts_end = true;
  updates.update_ts_end = kT2020Jan31;
  updates.timestamp_end = kT2020;  // its flag is clear: not sent
  const mb_download_parameters none;

  // Sensor type 0 or -1 and ids 0 are left out. A start time of 0 prints as the epoch, but -1 is
  // dropped even though its flag is set. An empty attribute list still sends "attributes=". The
  // studies request writes literal commas, while the other attribute lists encode them as %2C.
  const std::pair<QNetworkRequest, std::string> cases[] = {
      {b.request_data_from_mb(42, 0, {"a"}, -1, -1, -1, none), "?entity_type=event&study_id=42&attributes=a"},
      {b.request_data_from_mb(42, -1, {"a"}, 0, 0, 0, none), "?entity_type=event&study_id=42&attributes=a"},
      {b.request_data_from_mb(42, -1, {"a"}, -1, -1, -1, zero),
       "?entity_type=event&study_id=42&timestamp_start=19700101000000000&attributes=a"},
      {b.request_data_from_mb(42, -1, {"a"}, -1, -1, -1, minus), "?entity_type=event&study_id=42&attributes=a"},
      {b.request_data_from_mb(42, 2365683, {}, 7, 8, 9, updates),
       "?entity_type=event&sensor_type_id=2365683&study_id=42&update_ts_start=20200101000000001&update_ts_end="
       "20200131000000000&tag_id=7&individual_id=8&deployment_id=9&attributes="},
      {b.request_studies(),
       "?entity_type=study&sort=name&attributes=id,name,i_can_see_data,sensor_type_ids,"
       "timestamp_first_deployed_location,timestamp_last_deployed_location"},
      {b.request_study_sensors(42), "?entity_type=sensor&tag_study_id=42"},
      {b.request_study_individual_local_identifiers(42, {"id", "local_identifier"}),
       "?entity_type=individual&study_id=42&attributes=id%2Clocal_identifier"},
      {b.request_study_tag_local_identifiers(42, {"id", "local_identifier"}),
       "?entity_type=tag&study_id=42&attributes=id%2Clocal_identifier"},
      {b.request_study_tag_id_list(42), "?entity_type=tag&study_id=42&split_by_sensor_type=true"},
      {b.request_study_individual_id_list(42), "?entity_type=individual&study_id=42&split_by_sensor_type=true"},
      {b.request_study_deployment_id_list(42, {"id", "tag_id"}),
       "?entity_type=deployment&study_id=42&split_by_sensor_type=true&attributes=id%2Ctag_id"},
      {b.request_attributes_list(0, 42), "?entity_type=study_attribute&study_id=42"},
      {b.request_attributes_list(653, 42), "?entity_type=study_attribute&sensor_type_id=653&study_id=42"},
  };
  for (const auto& [request, query] : cases) EXPECT_EQ(url(request), kBase + query);
  // With no parameters the URL is just the base, without a trailing '?'.
  EXPECT_EQ(b.create_request_url({}).toString().toStdString(), kBase);
}

// Each attribute name is percent-encoded, including '%' itself (f%2Cg becomes f%252Cg), so names
// cannot add parameters or a fragment. The four items are entity_type, sensor_type_id, study_id
// and attributes.
TEST(MovebankRequests, AttributeNamesFromTheServerCannotChangeTheQuery) {
  const mb_rest_request_builder b(kBase, "", "");
  EXPECT_EQ(b.create_attributes_list_parameter({"location-lat", "a.b", "x_y"}), "location-lat%2Ca.b%2Cx_y");
  const QNetworkRequest r =
      b.request_data_from_mb(42, 653, {"a&study_id=1", "b=c", "d#e", "f%2Cg", "h i"}, -1, -1, -1, {});
  const QUrlQuery query(r.url());
  EXPECT_EQ(query.allQueryItemValues("study_id"), QStringList{"42"});
  EXPECT_EQ(query.queryItems().size(), 4);
  EXPECT_TRUE(r.url().fragment().isEmpty());
  EXPECT_EQ(url(r), kBase + "?entity_type=event&sensor_type_id=653&study_id=42&attributes="
                            "a%26study_id%3D1%2Cb%3Dc%2Cd%23e%2Cf%252Cg%2Ch%20i");
}

// The user, password and Basic Authorization headers are added only when both parts are non-empty.
// For "user1" and "pw" the Authorization value is the Base64 of "user1:pw". Otherwise the request
// has no raw headers at all.
TEST(MovebankRequests, CredentialsOnlyWhenBothPartsAreSet) {
  const std::pair<std::string, std::string> cases[] = {{"user1", "pw"}, {"user1", ""}, {"", "pw"}, {"", ""}};
  for (const auto& [user, password] : cases) {
    const mb_rest_request_builder b(kBase, user, password);
    const QNetworkRequest r = b.request_studies();
    const bool both = !user.empty() && !password.empty();
    EXPECT_EQ(r.hasRawHeader("user"), both);
    EXPECT_EQ(r.hasRawHeader("password"), both);
    if (both) {
      EXPECT_EQ(r.rawHeader("user"), "user1");
      EXPECT_EQ(r.rawHeader("password"), "pw");
      EXPECT_EQ(r.rawHeader("Authorization"), "Basic " + QByteArray("user1:pw").toBase64());
    }
    EXPECT_EQ(r.rawHeaderList().size(), both ? 3 : 0);
  }
}

// An empty checksum leaves the request unchanged. A non-empty one is appended last as license-md5,
// and the credential headers stay in place.
TEST(MovebankRequests, AddLicenseKeepsParametersAndHeaders) {
  const mb_rest_request_builder b(kBase, "u", "p");
  QNetworkRequest r = b.request_data_from_mb(42, 653, {"a", "b"}, 5, -1, -1, {});
  const std::string before = url(r);
  b.addLicense(r, "");
  EXPECT_EQ(url(r), before);
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  b.addLicense(r, md5);
  EXPECT_EQ(url(r), before + "&license-md5=" + md5);
  EXPECT_EQ(r.rawHeader("user"), "u");
  EXPECT_EQ(r.rawHeader("password"), "p");
}

// The builder reads the caller's string each time, so reassigning it redirects later requests;
// that string must outlive the builder.
TEST(MovebankRequests, BaseUrlIsBoundNotCopied) {
  std::string base = "http://127.0.0.1:1/a";
  const mb_rest_request_builder b(base, "", "");
  base = "http://127.0.0.1:2/b";
  EXPECT_EQ(url(b.request_study_sensors(1)), "http://127.0.0.1:2/b?entity_type=sensor&tag_study_id=1");
}
}  // namespace

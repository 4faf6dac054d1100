// GIO's headers, under the RTSP server's, use "signals" as a name: they come before Qt's.
// The umbrella header declares the ONVIF classes with C linkage; theirs alone do not.
#include <gst/rtsp-server/rtsp-server.h>

#include "onvifreplayserver.h"

#include "replayfeeder.h"

#include <QUrl>

#include <future>
#include <mutex>

namespace {

const char kRole[] = "viewer";

bool requiresReplay(GstRTSPMessage *request)
{
    for (int i = 0;; ++i) {
        gchar *value = nullptr;
        if (gst_rtsp_message_get_header(request, GST_RTSP_HDR_REQUIRE, &value, i) != GST_RTSP_OK)
            return false;
        gchar **tags = g_strsplit(value, ",", -1);
        bool found = false;
        for (gchar **tag = tags; *tag && !found; ++tag)
            found = !g_strcmp0(g_strstrip(*tag), GST_RTSP_ONVIF_REPLAY_REQUIREMENT);
        g_strfreev(tags);
        if (found)
            return true;
    }
}

// "Frames: intra", alone or with an interval ("intra/500").
bool asksIntra(GstRTSPMessage *request)
{
    gchar *value = nullptr;
    if (gst_rtsp_message_get_header(request, GST_RTSP_HDR_FRAMES, &value, 0) != GST_RTSP_OK)
        return false;
    const QByteArray frames = QByteArray(value).trimmed();
    return frames == "intra" || frames.startsWith("intra/");
}

// The session part of an SDP ends where its first media begins.
QByteArray withSessionAttribute(const QByteArray &sdp, const QByteArray &attribute)
{
    const int media = sdp.startsWith("m=") ? 0 : sdp.indexOf("\r\nm=");
    const QByteArray line = "a=" + attribute + "\r\n";
    if (media < 0)
        return sdp + line;
    return media == 0 ? line + sdp : sdp.left(media + 2) + line + sdp.mid(media + 2);
}

} // namespace

// A media factory whose media stream one recording's clips: its element is the feeder's
// appsrc and the payloader stage as the bin "pay0" (parser, payloader, ONVIF timestamps),
// the shape the ONVIF media needs to offer replay.
struct ZelReplayFactory
{
    GstRTSPOnvifMediaFactory parent;
    std::vector<TestNvrClip> *clips;
    gboolean endMarked;
    int startDelayMs;
};

struct ZelReplayFactoryClass
{
    GstRTSPOnvifMediaFactoryClass parent_class;
};

G_DEFINE_TYPE(ZelReplayFactory, zel_replay_factory, GST_TYPE_RTSP_ONVIF_MEDIA_FACTORY)

static void zel_replay_factory_init(ZelReplayFactory *self)
{
    self->clips = new std::vector<TestNvrClip>;
    self->endMarked = TRUE;
    self->startDelayMs = 0;
}

static void zel_replay_factory_finalize(GObject *object)
{
    delete reinterpret_cast<ZelReplayFactory *>(object)->clips;
    G_OBJECT_CLASS(zel_replay_factory_parent_class)->finalize(object);
}

static GstElement *zel_replay_factory_create_element(GstRTSPMediaFactory *factory,
                                                     const GstRTSPUrl *)
{
    const char *names[] = {"queue", "h264parse", "rtph264pay", "rtponviftimestamp", "queue"};
    GstElement *bin = gst_bin_new(nullptr);
    GstElement *source = gst_element_factory_make("appsrc", "replaysrc");
    GstElement *pay = gst_bin_new("pay0");
    GstElement *stage[5] = {};
    bool made = source;
    for (int i = 0; i < 5 && made; ++i)
        made = (stage[i] = gst_element_factory_make(names[i], nullptr));
    if (!made) {
        for (GstElement *e : stage)
            if (e)
                gst_object_unref(e);
        if (source)
            gst_object_unref(source);
        gst_object_unref(pay);
        gst_object_unref(bin);
        return nullptr;
    }
    for (GstElement *e : stage)
        gst_bin_add(GST_BIN(pay), e);
    gst_element_link_many(stage[0], stage[1], stage[2], stage[3], stage[4], nullptr);
    GstPad *sink = gst_element_get_static_pad(stage[0], "sink");
    gst_element_add_pad(pay, gst_ghost_pad_new("sink", sink));
    gst_object_unref(sink);
    GstPad *src = gst_element_get_static_pad(stage[4], "src");
    gst_element_add_pad(pay, gst_ghost_pad_new("src", src));
    gst_object_unref(src);
    gst_bin_add_many(GST_BIN(bin), source, pay, nullptr);
    gst_element_link(source, pay);

    g_object_set(stage[2], "config-interval", -1, "pt", 96, nullptr);
    // Buffer times are wall times since 1900 for the first clip; the feeder announces the
    // offsets of later clips.
    // The T and E bits mark the last packet of the replay, where the recording ends.
    const gboolean marked = reinterpret_cast<ZelReplayFactory *>(factory)->endMarked;
    g_object_set(stage[3], "ntp-offset", guint64(0), "set-t-bit", marked, "set-e-bit", marked, nullptr);

    auto *replay = reinterpret_cast<ZelReplayFactory *>(factory);
    auto *feeder = new ReplayFeeder(source, *replay->clips, replay->startDelayMs);
    g_object_set_data_full(G_OBJECT(bin), "zel-replay-feeder", feeder,
                           [](gpointer f) { delete static_cast<ReplayFeeder *>(f); });
    return bin;
}

static void zel_replay_factory_class_init(ZelReplayFactoryClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = zel_replay_factory_finalize;
    GST_RTSP_MEDIA_FACTORY_CLASS(klass)->create_element = zel_replay_factory_create_element;
}

struct OnvifReplayServerCallbacks
{
    using Shared = std::shared_ptr<OnvifReplayServer::Shared>;

    static OnvifReplayServer::Shared &shared(gpointer data)
    {
        return **static_cast<Shared *>(data);
    }

    static GstRTSPStatusCode checkRequire(GstRTSPClient *, GstRTSPContext *ctx, gpointer data)
    {
        if (ctx->request && requiresReplay(ctx->request))
            return GST_RTSP_STS_OK;
        ++shared(data).refused;
        return GST_RTSP_STS_OPTION_NOT_SUPPORTED;
    }

    // A negative Scale asks for reverse replay.
    static GstRTSPStatusCode checkPlay(GstRTSPClient *client, GstRTSPContext *ctx, gpointer data)
    {
        const GstRTSPStatusCode required = checkRequire(client, ctx, data);
        if (required != GST_RTSP_STS_OK)
            return required;
        gchar *value = nullptr;
        if (gst_rtsp_message_get_header(ctx->request, GST_RTSP_HDR_SCALE, &value, 0) != GST_RTSP_OK)
            return GST_RTSP_STS_OK;
        gchar *end = nullptr;
        const double scale = g_ascii_strtod(value, &end);
        if (end == value || scale >= 0)
            return GST_RTSP_STS_OK;
        OnvifReplayServer::Shared &state = shared(data);
        ++state.reverseRequests;
        return state.reversePlayback ? GST_RTSP_STS_OK : GST_RTSP_STS_HEADER_FIELD_NOT_VALID_FOR_RESOURCE;
    }

    static void played(GstRTSPClient *client, GstRTSPContext *ctx, gpointer data)
    {
        OnvifReplayServer::Shared &state = shared(data);
        ++state.plays;
        if (ctx && ctx->request && asksIntra(ctx->request))
            ++state.intraPlays;
        if (GstRTSPSessionPool *pool = gst_rtsp_client_get_session_pool(client)) {
            const int open = int(gst_rtsp_session_pool_get_n_sessions(pool));
            g_object_unref(pool);
            int peak = state.peakSessions;
            while (open > peak && !state.peakSessions.compare_exchange_weak(peak, open)) {
            }
        }
    }

    static void offerIntra(GstRTSPMessage *message)
    {
        guint8 *body = nullptr;
        guint size = 0;
        if (gst_rtsp_message_get_body(message, &body, &size) != GST_RTSP_OK || !body)
            return;
        const QByteArray sdp = withSessionAttribute(QByteArray(reinterpret_cast<const char *>(body), int(size)),
                                                    "x-replay-frames:intra");
        gst_rtsp_message_set_body(message, reinterpret_cast<const guint8 *>(sdp.constData()), guint(sdp.size()));
    }

    // Counts the requests whose Basic credentials carry the password; every answer, a
    // refusal among them, passes here.
    static void checkCredentials(OnvifReplayServer::Shared &state, GstRTSPContext *ctx)
    {
        gchar *value = nullptr;
        if (gst_rtsp_message_get_header(ctx->request, GST_RTSP_HDR_AUTHORIZATION, &value, 0) == GST_RTSP_OK
            && g_str_has_prefix(value, "Basic ")) {
            gsize length = 0;
            guchar *decoded = g_base64_decode(value + 6, &length);
            const QByteArray plain(reinterpret_cast<const char *>(decoded), int(length));
            g_free(decoded);
            if (plain.contains(state.password.toUtf8()))
                ++state.passwordsSeen;
        }
    }

    static void answering(GstRTSPClient *, GstRTSPContext *ctx, GstRTSPMessage *message, gpointer data)
    {
        OnvifReplayServer::Shared &state = shared(data);
        if (!ctx || !ctx->request || gst_rtsp_message_get_type(message) != GST_RTSP_MESSAGE_RESPONSE)
            return;
        if (!state.password.isEmpty())
            checkCredentials(state, ctx);
        if (state.closedPlayRange && ctx->method == GST_RTSP_PLAY)
            closeRange(ctx, message);
        if (state.intraOffered && ctx->method == GST_RTSP_DESCRIBE)
            offerIntra(message);
    }

    static void connect(GstRTSPClient *client, const char *signal, GCallback callback, OnvifReplayServer *server)
    {
        g_signal_connect_data(client, signal, callback, new Shared(server->m_shared),
                              [](gpointer data, GClosure *) { delete static_cast<Shared *>(data); },
                              GConnectFlags(0));
    }

    // The answer to PLAY ends where the request's range ends.
    static void closeRange(GstRTSPContext *ctx, GstRTSPMessage *message)
    {
        gchar *asked = nullptr;
        gchar *answered = nullptr;
        if (gst_rtsp_message_get_header(ctx->request, GST_RTSP_HDR_RANGE, &asked, 0) != GST_RTSP_OK
            || gst_rtsp_message_get_header(message, GST_RTSP_HDR_RANGE, &answered, 0) != GST_RTSP_OK)
            return;
        const QByteArray request(asked);
        const QByteArray response(answered);
        const int stop = request.indexOf('-');
        if (!response.startsWith("clock=") || !response.endsWith('-') || stop < 0 || stop + 1 >= request.size())
            return;
        const QByteArray closed = response + request.mid(stop + 1);
        gst_rtsp_message_remove_header(message, GST_RTSP_HDR_RANGE, -1);
        gst_rtsp_message_add_header(message, GST_RTSP_HDR_RANGE, closed.constData());
    }

    // On the server's own thread, which the server joins before it goes.
    static void clientConnected(GstRTSPServer *, GstRTSPClient *client, gpointer self)
    {
        auto *server = static_cast<OnvifReplayServer *>(self);
        connect(client, "pre-setup-request", G_CALLBACK(checkRequire), server);
        connect(client, "pre-play-request", G_CALLBACK(checkPlay), server);
        connect(client, "play-request", G_CALLBACK(played), server);
        connect(client, "send-message", G_CALLBACK(answering), server);
    }

    static GstRTSPFilterResult removeClient(GstRTSPServer *, GstRTSPClient *, gpointer)
    {
        return GST_RTSP_FILTER_REMOVE;
    }
};

OnvifReplayServer::OnvifReplayServer() = default;

OnvifReplayServer::~OnvifReplayServer()
{
    if (!m_loop)
        return;
    dropSessions();
    g_main_loop_quit(m_loop);
    m_thread.join();
    gst_object_unref(m_server);
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

void OnvifReplayServer::setCredentials(const QString &user, const QString &password, bool basic)
{
    m_user = user;
    m_password = password;
    m_basic = basic;
}

bool OnvifReplayServer::start(QString *error, quint16 port)
{
    if (m_loop) {
        *error = QStringLiteral("The replay server runs already.");
        return false;
    }
    GError *initError = nullptr;
    if (!gst_init_check(nullptr, nullptr, &initError)) {
        *error = QString::fromUtf8(initError ? initError->message : "GStreamer cannot start");
        if (initError)
            g_error_free(initError);
        return false;
    }
    // The clients' handlers look for a password only where there is a login.
    m_shared->password = m_user.isEmpty() ? QString() : m_password;
    m_server = gst_rtsp_onvif_server_new();
    gst_rtsp_server_set_address(m_server, "127.0.0.1");
    gst_rtsp_server_set_service(m_server, QByteArray::number(port).constData());
    g_signal_connect(m_server, "client-connected",
                     G_CALLBACK(OnvifReplayServerCallbacks::clientConnected), this);
    if (!m_user.isEmpty()) {
        GstRTSPAuth *auth = gst_rtsp_auth_new();
        gst_rtsp_auth_set_supported_methods(auth, m_basic ? GST_RTSP_AUTH_BASIC : GST_RTSP_AUTH_DIGEST);
        GstRTSPToken *token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING,
                                                 kRole, nullptr);
        if (m_basic) {
            gchar *basic = gst_rtsp_auth_make_basic(m_user.toUtf8().constData(), m_password.toUtf8().constData());
            gst_rtsp_auth_add_basic(auth, basic, token);
            g_free(basic);
        } else {
            gst_rtsp_auth_add_digest(auth, m_user.toUtf8().constData(), m_password.toUtf8().constData(), token);
        }
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(m_server, auth);
        g_object_unref(auth);
    }
    m_context = g_main_context_new();
    if (!gst_rtsp_server_attach(m_server, m_context)) {
        *error = QStringLiteral("The replay server cannot listen on 127.0.0.1:%1.").arg(port);
        gst_object_unref(m_server);
        m_server = nullptr;
        g_main_context_unref(m_context);
        m_context = nullptr;
        return false;
    }
    m_port = quint16(gst_rtsp_server_get_bound_port(m_server));
    m_loop = g_main_loop_new(m_context, FALSE);
    m_thread = std::thread([this] {
        g_main_context_push_thread_default(m_context);
        g_main_loop_run(m_loop);
        g_main_context_pop_thread_default(m_context);
    });
    return true;
}

QString OnvifReplayServer::addRecording(const TestNvrRecording &recording)
{
    if (!m_server)
        return QString();
    GstRTSPMediaFactory *factory =
        GST_RTSP_MEDIA_FACTORY(g_object_new(zel_replay_factory_get_type(), nullptr));
    std::vector<TestNvrClip> &clips = *reinterpret_cast<ZelReplayFactory *>(factory)->clips;
    reinterpret_cast<ZelReplayFactory *>(factory)->endMarked = m_endMarked;
    reinterpret_cast<ZelReplayFactory *>(factory)->startDelayMs = m_startDelayMs;
    for (TestNvrClip clip : recording.clips) {
        clip.startMs += m_clockOffsetMs;
        clip.stopMs += m_clockOffsetMs;
        clips.push_back(clip);
    }
    gst_rtsp_media_factory_set_media_gtype(factory, GST_TYPE_RTSP_ONVIF_MEDIA);
    gst_rtsp_onvif_media_factory_set_replay_support(GST_RTSP_ONVIF_MEDIA_FACTORY(factory), TRUE);
    if (!m_user.isEmpty())
        gst_rtsp_media_factory_add_role(factory, kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                        G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                        G_TYPE_BOOLEAN, TRUE, nullptr);
    const QByteArray path = "/replay/" + QUrl::toPercentEncoding(recording.token);
    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(m_server);
    gst_rtsp_mount_points_add_factory(mounts, path.constData(), factory);
    g_object_unref(mounts);
    return QStringLiteral("rtsp://127.0.0.1:%1%2").arg(m_port).arg(QString::fromLatin1(path));
}

void OnvifReplayServer::invoke(void (*function)(OnvifReplayServer *))
{
    struct Call
    {
        void (*function)(OnvifReplayServer *);
        OnvifReplayServer *server;
        std::promise<void> done;
        std::mutex handOver; // GLib's own hand-over is invisible to thread sanitizers
    } call{function, this, {}, {}};
    std::future<void> done = call.done.get_future();
    {
        std::lock_guard<std::mutex> lock(call.handOver);
    }
    g_main_context_invoke(
        m_context,
        [](gpointer data) -> gboolean {
            auto *c = static_cast<Call *>(data);
            std::lock_guard<std::mutex> lock(c->handOver);
            c->function(c->server);
            c->done.set_value();
            return G_SOURCE_REMOVE;
        },
        &call);
    done.wait();
}

int OnvifReplayServer::openSessions() const
{
    if (!m_server)
        return 0;
    GstRTSPSessionPool *pool = gst_rtsp_server_get_session_pool(m_server);
    const int sessions = int(gst_rtsp_session_pool_get_n_sessions(pool));
    g_object_unref(pool);
    return sessions;
}

void OnvifReplayServer::dropSessions()
{
    if (!m_loop)
        return;
    invoke([](OnvifReplayServer *self) {
        gst_rtsp_server_client_filter(self->m_server, OnvifReplayServerCallbacks::removeClient,
                                      nullptr);
    });
}

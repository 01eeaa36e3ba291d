/*
 * Runs a private Slurm cluster of one machine for a test, in a fresh folder under /tmp. The
 * constructor makes the folder, a random munge key and slurm.conf on two loopback ports. start()
 * launches munged, slurmctld and slurmd through spawn(), which records each child's PID in
 * daemons, then polls sinfo until the node is idle. run() and logs() work at any time after
 * construction, and the destructor cancels jobs, stops the daemons in reverse order and deletes
 * the folder.
 */
#include "archive/PrivateSlurm.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace murlane::test
{

namespace
{

    /** A TCP port on the loopback that no one listens on now (the system picks it). */
    int freePort()
    {
        const int socket = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        int port = 0;

        // Binding to port 0 lets the kernel pick a port, which getsockname reads back; if either
        // call fails the result stays 0.
        if (::bind (socket, (sockaddr*) &address, sizeof (address)) == 0 && ::getsockname (socket, (sockaddr*) &address, &length) == 0)
            port = ntohs (address.sin_port);

        ::close (socket);
        return port;
    }

    // Returns the first executable path found in these folders, in this order, or an empty string
    // if none has it.
    std::string findProgram (const std::string& name)
    {
        for (const auto* folder : { "/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin" })
            if (const auto path = std::string (folder) + "/" + name; ::access (path.c_str(), X_OK) == 0)
                return path;

        return {};
    }

    void writeText (const std::string& path, const std::string& text)
    {
        std::ofstream file (path);
        file << text;

        // Checked after writing, so a failure to open or to write both throw.
        if (! file)
            throw std::runtime_error ("cannot write " + path);
    }

    std::string tail (const std::string& text, size_t bytes)
    {
        // Keeps only the last bytes: a 2000-byte text with bytes 1500 becomes "..." followed by
        // its final 1500 characters.
        return text.size() > bytes ? "..." + text.substr (text.size() - bytes) : text;
    }

} // namespace

PrivateSlurm::PrivateSlurm()
{
    // mkdtemp replaces the trailing XXXXXX in place, so the array must be writable and the result
    // is read back from it.
    char name[] = "/tmp/murlane-slurm-XXXXXX";

    if (::mkdtemp (name) == nullptr)
        throw std::runtime_error ("cannot make a scratch folder");

    folder = name;

    // munged wants its socket's folders open to all, and its key private.
    ::chmod (folder.c_str(), 0755);

    for (const auto* sub : { "munge", "socket", "state", "spool", "log" })
        std::filesystem::create_directories (path (sub));

    ::chmod (path ("munge").c_str(), 0700);
    ::chmod (path ("socket").c_str(), 0755);

    std::random_device random;
    std::string key;

    // Each byte is the low 8 bits of one random_device draw, giving a 1024-byte key.
    for (int i = 0; i < 1024; ++i)
        key += (char) (random() & 0xFF);

    writeText (path ("munge/key"), key);
    ::chmod (path ("munge/key").c_str(), 0600);

    const auto controllerPort = freePort();
    auto nodePort = freePort();

    // Each probe's socket is closed before the next, so two probes can return the same port; the
    // loop redraws until the two differ.
    while (nodePort == controllerPort)
        nodePort = freePort();

    std::string conf;
    conf += "ClusterName=murlanetest\n";
    conf += "SlurmctldHost=localhost(127.0.0.1)\n";
    conf += "SlurmctldPort=" + std::to_string (controllerPort) + "\n";
    conf += "SlurmdPort=" + std::to_string (nodePort) + "\n";
    // Written field by field so that every path Slurm uses points into the scratch folder and the
    // ports are the two just picked.
    conf += "SlurmUser=root\nSlurmdUser=root\n";
    conf += "AuthType=auth/munge\nCredType=cred/munge\n";
    conf += "AuthInfo=socket=" + path ("socket/munge") + "\n";
    conf += "StateSaveLocation=" + path ("state") + "\n";
    conf += "SlurmdSpoolDir=" + path ("spool") + "\n";
    conf += "SlurmctldPidFile=" + path ("slurmctld.pid") + "\n";
    conf += "SlurmdPidFile=" + path ("slurmd.pid") + "\n";
    conf += "SlurmctldLogFile=" + path ("log/slurmctld.log") + "\n";
    conf += "SlurmdLogFile=" + path ("log/slurmd.log") + "\n";
    conf += "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n";
    conf += "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\nJobCompType=jobcomp/none\n";
    conf += "MpiDefault=none\nSwitchType=switch/none\n";
    conf += "SchedulerType=sched/backfill\nSelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\n";
    conf += "ReturnToService=2\nSlurmdParameters=config_overrides\nKillWait=5\n";
    conf += "NodeName=murlanenode NodeAddr=127.0.0.1 NodeHostname=localhost CPUs=4 State=UNKNOWN\n";
    conf += "PartitionName=test Nodes=murlanenode Default=YES MaxTime=INFINITE State=UP\n";
    writeText (path ("slurm.conf"), conf);
}

PrivateSlurm::~PrivateSlurm()
{
    // Jobs first (their steps outlive slurmd), then the daemons, last started first.
    if (daemons.size() == 3)
        run ({ "scancel", "--user=root" }, {}, 10.0);

    // Reverse order stops slurmd, then slurmctld, then munged, so munged outlives the daemons that
    // ask it.
    for (auto d = daemons.rbegin(); d != daemons.rend(); ++d)
    {
        ::kill (*d, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        // Polls every 20 ms for the child to exit after SIGTERM; past 10 s it is sent SIGKILL and
        // reaped with a blocking wait.
        while (::waitpid (*d, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill (*d, SIGKILL);
                ::waitpid (*d, &status, 0);
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    std::error_code ignored;
    // The error_code form keeps remove_all from throwing out of the destructor.
    std::filesystem::remove_all (folder, ignored);
}

pid_t PrivateSlurm::spawn (const std::vector<std::string>& command, const std::string& logName)
{
    // The pointers point into command's strings, which stay alive in the child until execv
    // replaces it.
    std::vector<char*> argv;

    for (const auto& argument : command)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);
    const auto logPath = path ("log/" + logName);
    const auto conf = path ("slurm.conf");
    const auto child = ::fork();

    if (child == 0)
    {
        ::setpgid (0, 0);
        const int log = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int nothing = ::open ("/dev/null", O_RDONLY);
        ::dup2 (nothing, 0);
        ::dup2 (log, 1);
        ::dup2 (log, 2);
        ::setenv ("SLURM_CONF", conf.c_str(), 1);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    // fork returns -1 on failure; only real child PIDs are recorded, so the destructor never
    // signals -1.
    if (child > 0)
        daemons.push_back (child);

    return child;
}

PrivateSlurm::Start PrivateSlurm::start (std::string& reason)
{
    const auto munged = findProgram ("munged"), controller = findProgram ("slurmctld"), node = findProgram ("slurmd");

    // sbatch is only checked for, not launched, because the test submits with it later.
    if (munged.empty() || controller.empty() || node.empty() || findProgram ("sbatch").empty())
    {
        reason = "Slurm (slurm-wlm) or munge is not installed";
        return Start::unavailable;
    }

    if (::geteuid() != 0)
    {
        reason = "a Slurm of one machine runs its jobs as root only";
        return Start::unavailable;
    }

    // -F keeps munged in the foreground so its PID is the one recorded and waited on.
    spawn ({ munged, "-F", "--socket=" + path ("socket/munge"), "--key-file=" + path ("munge/key"), "--log-file=" + path ("log/munged.log"),
             "--pid-file=" + path ("munge/pid"), "--seed-file=" + path ("munge/seed") },
           "munged.out");

    // Slurm asks munged as soon as it starts.
    for (int i = 0; i < 250 && ::access (path ("socket/munge").c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    spawn ({ controller, "-D", "-i", "-f", path ("slurm.conf") }, "slurmctld.out");
    spawn ({ node, "-D", "-N", "murlanenode", "-f", path ("slurm.conf") }, "slurmd.out");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (std::chrono::steady_clock::now() < deadline)
    {
        // %t prints the node's compact state; with one node, the trimmed output is "idle" exactly
        // when it can take jobs.
        if (run ({ "sinfo", "-h", "-o", "%t" }, {}, 5.0).out.trim() == "idle")
            return Start::running;

        for (const auto d : daemons)
            if (int status = 0; ::waitpid (d, &status, WNOHANG) == d)
            {
                reason = "a daemon ended:\n" + logs();
                return Start::failed;
            }

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    reason = "the node did not become idle in 30 s:\n" + logs();
    return Start::failed;
}

RunResult PrivateSlurm::run (const std::vector<std::string>& command, const std::vector<std::string>& environment, double timeoutSeconds) const
{
    // The command runs through env, which sets SLURM_CONF and the caller's NAME=value entries and
    // then finds the program on PATH.
    std::vector<std::string> withConfiguration { "env", "SLURM_CONF=" + path ("slurm.conf") };
    withConfiguration.insert (withConfiguration.end(), environment.begin(), environment.end());
    withConfiguration.insert (withConfiguration.end(), command.begin(), command.end());
    return runProgram (withConfiguration, timeoutSeconds);
}

std::string PrivateSlurm::logs() const
{
    std::string text;

    for (const auto* name : { "munged.out", "slurmctld.out", "slurmd.out", "slurmctld.log", "slurmd.log" })
    {
        std::ifstream file (path (std::string ("log/") + name));
        // A missing file reads as empty and is skipped in the output below.
        const std::string contents ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

        if (! contents.empty())
            text += std::string ("--- ") + name + "\n" + tail (contents, 1500) + "\n";
    }

    return text;
}

} // namespace murlane::test
